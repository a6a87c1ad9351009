// A strict reader of JSON text (RFC 8259) for tests that check what the program wrote:
// anything that is not valid JSON, a duplicated key or text after the value is an error,
// so that a report a management tool could not read fails the test. Numbers are kept as
// their text's value in a double; strings are checked to be UTF-8.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace testsupport {

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

struct JsonValue {
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>,
                 std::shared_ptr<JsonObject>>
        value;

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    bool isBool() const { return std::holds_alternative<bool>(value); }
    bool isNumber() const { return std::holds_alternative<double>(value); }
    bool isString() const { return std::holds_alternative<std::string>(value); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<JsonArray>>(value); }
    bool isObject() const { return std::holds_alternative<std::shared_ptr<JsonObject>>(value); }
    // Each throws std::runtime_error when the value is of another type.
    bool boolean() const { return get<bool>("a boolean"); }
    double number() const { return get<double>("a number"); }
    const std::string& string() const { return get<std::string>("a string"); }
    const JsonArray& array() const { return *get<std::shared_ptr<JsonArray>>("an array"); }
    const JsonObject& object() const { return *get<std::shared_ptr<JsonObject>>("an object"); }
    // The member `key` of an object; throws when there is none.
    const JsonValue& operator[](const std::string& key) const {
        const JsonObject& members = object();
        const auto found = members.find(key);
        if (found == members.end()) {
            throw std::runtime_error("no key \"" + key + "\"");
        }
        return found->second;
    }

private:
    template <typename T>
    const T& get(const char* what) const {
        if (const T* held = std::get_if<T>(&value)) {
            return *held;
        }
        throw std::runtime_error(std::string("not ") + what);
    }
};

// The value `text` holds, or std::runtime_error saying where it is not JSON.
JsonValue parseJson(std::string_view text);

}  // namespace testsupport
