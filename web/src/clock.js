// Time formats shared by the pages: the clock readout ("mm:ss", minutes never
// carried into hours) and the short duration of the totals ("1h 5m", "5m", "59s").

const pad2 = (n) => String(n).padStart(2, "0");

// Minutes and seconds, minutes padded to two digits and not wrapped at 60:
// 75 -> "01:15", 4500 -> "75:00", 6000 -> "100:00".
export function formatClock(secs) {
  return pad2(Math.floor(secs / 60)) + ":" + pad2(secs % 60);
}

// The seconds rounded, then the largest units only, seconds dropped once a
// minute is reached: 3661 -> "1h 1m", 119 -> "1m", 59 -> "59s".
export function formatDuration(secs) {
  const s = Math.round(secs);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (h !== 0) return `${h}h ${m}m`;
  if (m !== 0) return `${m}m`;
  return `${s}s`;
}
