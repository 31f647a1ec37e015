// JsonObject: strict reading of one JSON object of a configuration file. Every read names the key;
// a missing key, a value of the wrong type or a key that nobody read (a typo) is a ToolError that
// names the place in the file ("app.json: windows[0].minWidth: expected a number").
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::tools {

class JsonObject {
public:
    // `where` names the object in errors, e.g. "app.json: windows[0]".
    // The object is read in place: `value` must outlive the reader.
    JsonObject(const nlohmann::json& value, std::string where);
    JsonObject(nlohmann::json&&, std::string) = delete;

    bool has(const std::string& key) const;
    const nlohmann::json& value(const std::string& key);  // any JSON value, required
    std::string string(const std::string& key);
    bool boolean(const std::string& key);
    double number(const std::string& key);  // finite
    std::optional<std::string> optional_string(const std::string& key);  // null: none
    std::optional<bool> optional_boolean(const std::string& key);
    std::optional<double> optional_number(const std::string& key);
    std::vector<std::string> strings(const std::string& key);  // array of strings
    JsonObject object(const std::string& key);
    const nlohmann::json& array(const std::string& key);

    // The place of `key` in errors: "{where}.{key}".
    std::string where(const std::string& key) const;
    // Raises a ToolError about `key`.
    [[noreturn]] void fail(const std::string& key, const std::string& message) const;
    // Fails when the object holds a key that was not read.
    void finish() const;

private:
    const nlohmann::json& value_;
    std::string where_;
    std::set<std::string> read_;
};

// The strings of a JSON array; `where` names it in errors.
std::vector<std::string> json_strings(const nlohmann::json& array, const std::string& where);

}  // namespace corvane::tools
