// placeholder until the real module lands
export function invoke(name, args) { return Promise.reject(`${name} unavailable`); }
