/*
 * Appends JSON text straight to the caller's string, placing commas and colons as the calls come
 * in. Each key, value and opening bracket first goes through separate(), which tells from the
 * depth and two flags whether a comma is due, so callers must pair begins with ends and follow a
 * key with one value. A bad text is noted in error_ while writing goes on, so failed() is asked at
 * the end.
 */
#include "zorv_json/writer.hpp"

#include <charconv>

#include "zorv_json/error.hpp"
#include "zorv_json/utf8.hpp"

namespace zorv_protocol::json {

bool append_escaped_string(std::string& out, std::string_view text) {
    // Checked before the first append, so a refused text adds nothing, not even a quote.
    if (!is_valid_utf8(text)) return false;
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        const char* escape = nullptr;
        switch (c) {
            case '"': escape = "\\\""; break;
            case '\\': escape = "\\\\"; break;
            case '\b': escape = "\\b"; break;
            case '\t': escape = "\\t"; break;
            case '\n': escape = "\\n"; break;
            case '\f': escape = "\\f"; break;
            case '\r': escape = "\\r"; break;
            default: break;
        }
        // Plain bytes only lengthen the pending run, copied in one piece at the next escape or the
        // end: for a"b, the quote at i = 1 flushes a and moves run to 2.
        if (!escape && c >= 0x20) continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        if (escape) {
            out += escape;
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
    return true;
}

void Writer::separate() {
    // The comma went before the key, which also cleared first_.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (depth_ > 0 && !first_) out_ += ',';
    first_ = false;
}

void Writer::key(std::string_view name) {
    separate();
    if (!append_escaped_string(out_, name) && !error_) error_ = "object key is not valid UTF-8";
    out_ += ':';
    after_key_ = true;
}

void Writer::unsigned_value(std::uint64_t v) {
    separate();
    // The largest value has 20 digits, so the conversion cannot run out of room.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, end);
}

void Writer::signed_value(std::int64_t v) {
    separate();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, end);
}

void Writer::float_value(double v) {
    separate();
    // Shortest digits that read back as the same double: 1.0 becomes 1.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, end);
}

void Writer::string_value(std::string_view text) {
    separate();
    if (!append_escaped_string(out_, text) && !error_) error_ = "text is not valid UTF-8";
}

void Writer::value(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::null: null_value(); break;
        case Value::Kind::boolean: bool_value(v.as_bool()); break;
        case Value::Kind::unsigned_int: unsigned_value(v.as_unsigned()); break;
        case Value::Kind::signed_int: signed_value(v.as_signed()); break;
        case Value::Kind::floating: float_value(v.as_float()); break;
        case Value::Kind::string: string_value(v.as_string()); break;
        case Value::Kind::array:
            begin_array();
            // Recurses once per nesting level.
            for (const auto& item : v.items()) value(item);
            end_array();
            break;
        case Value::Kind::object:
            begin_object();
            for (const auto& [k, item] : v.members()) {
                key(k);
                value(item);
            }
            end_object();
            break;
    }
}

}  // namespace zorv_protocol::json
