// Decode errors of the JSON reader: a closed set of kinds, each with its
// message text, and the position (line and column) where it was found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace zorv_protocol::json {

enum class ErrorKind : std::uint8_t {
    syntax,
    invalid_type,
    invalid_value,
    invalid_length,
    missing_field,
    duplicate_field,
    unknown_variant,
    unknown_field,
};

// The syntax faults of the reader, each with its fixed message text.
enum class SyntaxCode : std::uint8_t {
    eof_while_parsing_list,
    eof_while_parsing_object,
    eof_while_parsing_string,
    eof_while_parsing_value,
    expected_colon,
    expected_list_comma_or_end,
    expected_object_comma_or_end,
    expected_some_ident,
    expected_some_value,
    expected_double_quote,
    invalid_escape,
    invalid_number,
    number_out_of_range,
    invalid_unicode_code_point,
    control_character_while_parsing_string,
    key_must_be_a_string,
    lone_leading_surrogate_in_hex_escape,
    trailing_comma,
    trailing_characters,
    unexpected_end_of_hex_escape,
    recursion_limit_exceeded,
};

std::string_view syntax_message(SyntaxCode code);

// One failed read. `line` 0 means the position is not known yet: errors made
// while reading a buffered value get the position of the enclosing reader.
struct DecodeError {
    ErrorKind kind = ErrorKind::syntax;
    std::string text;
    std::size_t line = 0;
    std::size_t column = 0;

    bool positioned() const { return line != 0; }
    // The text with " at line L column C" when the position is known.
    std::string message() const;

    static DecodeError syntax(SyntaxCode code);
    // `found` describes the JSON value (see describe_* below).
    static DecodeError invalid_type(std::string_view found, std::string_view expected);
    static DecodeError invalid_value(std::string_view found, std::string_view expected);
    static DecodeError invalid_length(std::size_t length, std::string_view expected);
    static DecodeError missing_field(std::string_view key);
    static DecodeError duplicate_field(std::string_view key);
    // A key that a closed record does not declare.
    static DecodeError unknown_field(std::string_view key);
    static DecodeError unknown_variant(std::string_view word, std::span<const std::string_view> words);
};

template <class T>
using Result = std::expected<T, DecodeError>;

// The index of `word` among a closed set of words, else the unknown-variant
// error (without a position).
Result<std::size_t> match_word(std::string_view word, std::span<const std::string_view> words);

// Line (from 1) and column of a byte offset, the way the reader reports them:
// the column counts the bytes since the last line feed before the offset.
void locate(std::string_view text, std::size_t offset, std::size_t& line, std::size_t& column);

// Texts naming a found value inside invalid-type and invalid-value errors.
std::string describe_null();
std::string describe_bool(bool value);
std::string describe_unsigned(std::uint64_t value);
std::string describe_signed(std::int64_t value);
std::string describe_float(double value);
std::string describe_string(std::string_view value);
std::string describe_sequence();
std::string describe_map();

// A double as the shortest text that reads back to it, in plain decimal
// notation, with ".0" added when it has no decimal point.
std::string format_float(double value);

// Expected-texts of sequences: "1 element in sequence", "N elements in sequence".
std::string elements_in_sequence(std::size_t count);

}  // namespace zorv_protocol::json

// Propagates the error of a Result expression, or yields its value.
#define ZORV_TRY(expr)                                                  \
    ({                                                                  \
        auto&& zorv_try_result_ = (expr);                               \
        if (!zorv_try_result_) [[unlikely]]                             \
            return std::unexpected(std::move(zorv_try_result_).error()); \
        std::move(zorv_try_result_).value();                            \
    })
