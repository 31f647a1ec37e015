// Strict reading of configuration objects for the build tools.
#include "common/json_object.h"

#include <cmath>

#include "common/tool_error.h"

namespace corvane::tools {

JsonObject::JsonObject(const nlohmann::json& value, std::string where) : value_(value), where_(std::move(where)) {
    // Only an object is accepted, so every later lookup and the walk over its items in finish can
    // assume object access.
    if (!value_.is_object()) throw ToolError(where_ + ": expected an object");
}

std::string JsonObject::where(const std::string& key) const { return where_ + "." + key; }

// Every error of a reader passes through here, giving messages of the form "{where}.{key}:
// {message}".
void JsonObject::fail(const std::string& key, const std::string& message) const {
    throw ToolError(where(key) + ": " + message);
}

// Only looks; unlike value it does not mark the key as read, so finish still reports a key that
// was only tested with has.
bool JsonObject::has(const std::string& key) const { return value_.contains(key); }

// Every typed reader goes through here, and the insert into read_ is what lets finish tell read
// keys from unknown ones.
const nlohmann::json& JsonObject::value(const std::string& key) {
    auto it = value_.find(key);
    // fail never returns, so the iterator dereferenced below is never the end.
    if (it == value_.end()) fail(key, "missing");
    read_.insert(key);
    return *it;
}

std::string JsonObject::string(const std::string& key) {
    const auto& v = value(key);
    if (!v.is_string()) fail(key, "expected a string");
    return v.get<std::string>();
}

bool JsonObject::boolean(const std::string& key) {
    const auto& v = value(key);
    if (!v.is_boolean()) fail(key, "expected true or false");
    return v.get<bool>();
}

double JsonObject::number(const std::string& key) {
    const auto& v = value(key);
    // Checks both the type and that the value is finite; JSON integers also pass is_number and
    // come back as doubles.
    if (!v.is_number() || !std::isfinite(v.get<double>())) fail(key, "expected a number");
    return v.get<double>();
}

std::optional<std::string> JsonObject::optional_string(const std::string& key) {
    // Even an optional key must be present: a missing key fails inside value, and only an explicit
    // null gives nullopt; the typed call then looks the same key up again.
    if (value(key).is_null()) return std::nullopt;
    return string(key);
}

std::optional<bool> JsonObject::optional_boolean(const std::string& key) {
    if (value(key).is_null()) return std::nullopt;
    return boolean(key);
}

std::optional<double> JsonObject::optional_number(const std::string& key) {
    if (value(key).is_null()) return std::nullopt;
    return number(key);
}

// The key is marked read through array, then each element is checked by json_strings under the
// name "{where}.{key}".
std::vector<std::string> JsonObject::strings(const std::string& key) { return json_strings(array(key), where(key)); }

// The nested reader has its own read set, so its unknown keys are found only when its own finish
// is called.
JsonObject JsonObject::object(const std::string& key) { return JsonObject(value(key), where(key)); }

const nlohmann::json& JsonObject::array(const std::string& key) {
    const auto& v = value(key);
    if (!v.is_array()) fail(key, "expected an array");
    return v;
}

void JsonObject::finish() const {
    // Reports the first unread key in the object's iteration order and stops there.
    for (const auto& [key, ignored] : value_.items()) {
        if (!read_.count(key)) throw ToolError(where(key) + ": unknown key");
    }
}

std::vector<std::string> json_strings(const nlohmann::json& array, const std::string& where) {
    if (!array.is_array()) throw ToolError(where + ": expected an array");
    std::vector<std::string> out;
    for (size_t i = 0; i < array.size(); ++i) {
        // Names the element by index, e.g. "{where}[2]: expected a string".
        if (!array[i].is_string()) throw ToolError(where + "[" + std::to_string(i) + "]: expected a string");
        out.push_back(array[i].get<std::string>());
    }
    return out;
}

}  // namespace corvane::tools
