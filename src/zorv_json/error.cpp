/*
 * Builds the wording of JSON decode errors and works out where in a text they occurred. The
 * factories pair a kind with a finished text and leave line and column at zero, so a caller that
 * holds the source text has to fill them in, for which `locate` turns a byte offset into both. The
 * describe functions supply the found half of a type or value error, and `message` adds the
 * position last. Nothing here keeps state between calls.
 */
#include "zorv_json/error.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zorv_protocol::json {

// The views returned point at string literals, so they stay valid for as long as the program runs.
std::string_view syntax_message(SyntaxCode code) {
    switch (code) {
        case SyntaxCode::eof_while_parsing_list: return "EOF while parsing a list";
        case SyntaxCode::eof_while_parsing_object: return "EOF while parsing an object";
        case SyntaxCode::eof_while_parsing_string: return "EOF while parsing a string";
        case SyntaxCode::eof_while_parsing_value: return "EOF while parsing a value";
        case SyntaxCode::expected_colon: return "expected `:`";
        case SyntaxCode::expected_list_comma_or_end: return "expected `,` or `]`";
        case SyntaxCode::expected_object_comma_or_end: return "expected `,` or `}`";
        case SyntaxCode::expected_some_ident: return "expected ident";
        case SyntaxCode::expected_some_value: return "expected value";
        case SyntaxCode::expected_double_quote: return "expected `\"`";
        case SyntaxCode::invalid_escape: return "invalid escape";
        case SyntaxCode::invalid_number: return "invalid number";
        case SyntaxCode::number_out_of_range: return "number out of range";
        case SyntaxCode::invalid_unicode_code_point: return "invalid unicode code point";
        case SyntaxCode::control_character_while_parsing_string:
            return "control character (\\u0000-\\u001F) found while parsing a string";
        case SyntaxCode::key_must_be_a_string: return "key must be a string";
        case SyntaxCode::lone_leading_surrogate_in_hex_escape: return "lone leading surrogate in hex escape";
        case SyntaxCode::trailing_comma: return "trailing comma";
        case SyntaxCode::trailing_characters: return "trailing characters";
        case SyntaxCode::unexpected_end_of_hex_escape: return "unexpected end of hex escape";
        case SyntaxCode::recursion_limit_exceeded: return "recursion limit exceeded";
    }
    // Reached only by a value outside the enumerators. With no default case above, a compiler can
    // warn when a new code lacks its text.
    return "invalid JSON";
}

std::string DecodeError::message() const {
    // The line alone decides this, since column 0 is a real position: the first byte of a line.
    if (!positioned()) return text;
    std::string out = text;
    out += " at line ";
    out += std::to_string(line);
    out += " column ";
    out += std::to_string(column);
    return out;
}

DecodeError DecodeError::syntax(SyntaxCode code) {
    return DecodeError{ErrorKind::syntax, std::string(syntax_message(code))};
}

// `found` goes in without quoting, because the describe functions bring their own quotes or
// backticks.
DecodeError DecodeError::invalid_type(std::string_view found, std::string_view expected) {
    std::string text = "invalid type: ";
    text += found;
    text += ", expected ";
    text += expected;
    return DecodeError{ErrorKind::invalid_type, std::move(text)};
}

DecodeError DecodeError::invalid_value(std::string_view found, std::string_view expected) {
    std::string text = "invalid value: ";
    text += found;
    text += ", expected ";
    text += expected;
    return DecodeError{ErrorKind::invalid_value, std::move(text)};
}

// Unlike the type and value texts, there is no colon after the prefix: 3 elements where 2 were
// read gives "invalid length 3, expected 2 elements in sequence".
DecodeError DecodeError::invalid_length(std::size_t length, std::string_view expected) {
    std::string text = "invalid length ";
    text += std::to_string(length);
    text += ", expected ";
    text += expected;
    return DecodeError{ErrorKind::invalid_length, std::move(text)};
}

DecodeError DecodeError::missing_field(std::string_view key) {
    std::string text = "missing field `";
    text += key;
    text += '`';
    return DecodeError{ErrorKind::missing_field, std::move(text)};
}

DecodeError DecodeError::duplicate_field(std::string_view key) {
    std::string text = "duplicate field `";
    text += key;
    text += '`';
    return DecodeError{ErrorKind::duplicate_field, std::move(text)};
}

DecodeError DecodeError::unknown_field(std::string_view key) {
    std::string text = "unknown field `";
    text += key;
    text += '`';
    return DecodeError{ErrorKind::unknown_field, std::move(text)};
}

// The wording depends on how many words there are: none, one, two joined by "or", or a list. For
// a, b and c it ends "expected one of `a`, `b`, `c`".
DecodeError DecodeError::unknown_variant(std::string_view word, std::span<const std::string_view> words) {
    std::string text = "unknown variant `";
    text += word;
    text += "`, expected ";
    if (words.empty()) {
        text += "there are no variants";
    } else if (words.size() == 1) {
        text += '`';
        text += words[0];
        text += '`';
    } else if (words.size() == 2) {
        text += '`';
        text += words[0];
        text += "` or `";
        text += words[1];
        text += '`';
    } else {
        text += "one of ";
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (i != 0) text += ", ";
            text += '`';
            text += words[i];
            text += '`';
        }
    }
    return DecodeError{ErrorKind::unknown_variant, std::move(text)};
}

void locate(std::string_view text, std::size_t offset, std::size_t& line, std::size_t& column) {
    // An offset past the end counts as the end; otherwise the column below would count bytes that
    // do not exist.
    offset = std::min(offset, text.size());
    std::string_view before = text.substr(0, offset);
    std::size_t last_newline = before.rfind('\n');
    std::size_t start_of_line = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + start_of_line, '\n'));
    column = offset - start_of_line;
}

std::string describe_null() { return "null"; }

std::string describe_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string describe_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string describe_signed(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string describe_float(double value) { return "floating point `" + format_float(value) + "`"; }

std::string describe_string(std::string_view value) {
    std::string out = "string \"";
    // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control characters
    // below; UTF-8 sequences are copied unchanged.
    for (unsigned char c : value) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string describe_sequence() { return "sequence"; }

std::string describe_map() { return "map"; }

std::string format_float(double value) {
    // NaN and infinities must leave here, because their text has no exponent and the parsing below
    // relies on finding an 'e'.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Shortest round-trip digits first, then laid out without an exponent.
    char buf[64];
    // With no precision given, `to_chars` writes the fewest digits that read back to the same
    // double.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc{}) return "0.0";
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    bool negative = !sci.empty() && sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    std::size_t e_pos = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_pos);
    int exponent = 0;
    // `from_chars` accepts a minus sign but not a plus, so a '+' is stepped over first.
    std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    // value = 0.digits * 10^(exponent + 1)
    int point = exponent + 1;
    std::string out = negative ? "-" : "";
    // For 0.00123 the digits are "123" and the exponent is -3, so `point` is -2 and two zeros go
    // in before the digits.
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // For 1500 the digits are "15" and `point` is 4, so two zeros follow, then ".0". Zero also
        // lands here and gives "0.0".
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
        out += ".0";
    } else {
        // The point falls inside the digits: 12.5 has "125" with `point` 2.
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

// Compares exact bytes, case included, and the first match wins. The result is a place in `words`,
// so reordering a word list changes what callers get back.
Result<std::size_t> match_word(std::string_view word, std::span<const std::string_view> words) {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] == word) return i;
    return std::unexpected(DecodeError::unknown_variant(word, words));
}

// Only 1 takes the singular; 0 gives "0 elements in sequence".
std::string elements_in_sequence(std::size_t count) {
    if (count == 1) return "1 element in sequence";
    return std::to_string(count) + " elements in sequence";
}

}  // namespace zorv_protocol::json
