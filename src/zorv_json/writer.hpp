// Compact JSON writer: no whitespace, keys in the order they are written,
// texts escaped as the protocol requires. A text that is not valid UTF-8 is
// refused: the writer records the failure and the caller drops the output.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_json/value.hpp"

namespace zorv_protocol::json {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void begin_object() { separate(); out_ += '{'; push(); }
    void end_object() { pop(); out_ += '}'; }
    void begin_array() { separate(); out_ += '['; push(); }
    void end_array() { pop(); out_ += ']'; }
    // A key inside an object; the next write is its value.
    void key(std::string_view name);

    void null_value() { separate(); out_ += "null"; }
    void bool_value(bool b) { separate(); out_ += b ? "true" : "false"; }
    void unsigned_value(std::uint64_t v);
    void signed_value(std::int64_t v);
    void float_value(double v);
    void string_value(std::string_view text);
    // A generic value, objects with their members in order.
    void value(const Value& v);

    bool failed() const { return error_.has_value(); }
    const std::optional<std::string>& error() const { return error_; }

private:
    void separate();
    void push() { ++depth_; first_ = true; }
    void pop() { --depth_; first_ = false; }

    std::string& out_;
    int depth_ = 0;
    bool first_ = true;
    bool after_key_ = false;
    std::optional<std::string> error_;
};

// Appends `text` as a JSON string with the protocol's escaping: quote and
// backslash escaped, \b \t \n \f \r, other bytes below 0x20 as \u00xx
// (lowercase), every other byte copied. Returns false for invalid UTF-8.
bool append_escaped_string(std::string& out, std::string_view text);

}  // namespace zorv_protocol::json
