// Pull reader straight over the caller's JSON bytes (no copy). Strict
// RFC 8259: UTF-8 validated, integers classified by their text, nesting
// limited to 127 levels for everything that is read (skipped values are not
// counted and are skipped without recursion).
//
// The record readers (codec.hpp) drive it through the same calls as the
// held-back HeldReader, so every record is described once and read both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorv_json/error.hpp"
#include "zorv_json/number.hpp"
#include "zorv_json/value.hpp"

namespace zorv_protocol::json {

// What the next value is, judged by its first byte.
enum class Token : std::uint8_t { null, boolean, number, string, array, object, other };

class TextReader {
public:
    static constexpr bool buffered = false;
    static constexpr int max_depth = 128;

    struct Cursor {
        bool first = true;
    };

    explicit TextReader(std::string_view text)
        : data_(reinterpret_cast<const unsigned char*>(text.data())), size_(text.size()) {}

    // Skips whitespace and classifies the next value; fails at the end of input.
    Result<Token> peek_value();
    // The invalid-type error for the value at the cursor (scalars are read to
    // be described), or the syntax error when there is no value there.
    DecodeError invalid_type(std::string_view expected);

    // Scalars.
    Result<bool> take_null();
    Result<Number> read_number(std::string_view expected);
    template <Integer T>
    Result<void> read_integer(T& out) {
        if (read_small_integer(out)) return {};
        Number n = ZORV_TRY(read_number(integer_type_name<T>()));
        auto r = number_to_integer(n, out);
        if (!r) return std::unexpected(fix(std::move(r.error())));
        return {};
    }
    Result<void> read_bool(bool& out);
    Result<void> read_string(std::string& out);
    // A word of `words` as a string or a one-key object whose value is null.
    Result<std::size_t> read_word(std::span<const std::string_view> words);
    // A word of `words` as a string only (an enum's array-form tag, a `kind`).
    Result<std::size_t> read_identifier(std::span<const std::string_view> words);
    // null, or the invalid-type error against `expected`.
    Result<void> read_unit(std::string_view expected);

    // Containers. enter_* assumes peek_value() said array or object.
    Result<Cursor> enter_array();
    Result<bool> next_element(Cursor& cursor);
    Result<void> end_array(Cursor& cursor, std::size_t consumed);
    Result<Cursor> enter_object();
    // The next key (valid until the next read) with its colon consumed, or none.
    Result<std::optional<std::string_view>> next_key(Cursor& cursor);
    Result<void> end_object(Cursor& cursor);
    // Error path: leaves the container, consuming its closing bracket when it
    // is next, so the error is reported after it.
    void abandon_array();
    void abandon_object();

    // Skips one value of any depth without recursion, validating it.
    Result<void> skip_value();
    // Within an array, between two elements: how many elements are left
    // before its end, read ahead without moving on (so that a long list can
    // take room for them at once instead of growing and copying itself,
    // which for a list of a whole frame holds it twice over for a moment);
    // none when the rest is not well formed, which reading it then reports.
    std::optional<std::size_t> elements_left(Cursor cursor);
    // Parses one value into memory (nesting counted from the current depth).
    Result<Value> parse_value();
    // Checks one value exactly as parse_value would (same faults at the same
    // places) without building it, leaving the cursor behind it.
    Result<void> check_value();
    // Only whitespace may follow the value.
    Result<void> finish();

    // Gives an error without a position the reader's current position.
    DecodeError fix(DecodeError error) const;

    std::size_t offset() const { return index_; }
    std::string_view text() const { return {reinterpret_cast<const char*>(data_), size_}; }

private:
    static bool is_digit(int c) { return c >= '0' && c <= '9'; }

    std::optional<unsigned char> skip_whitespace() {
        while (index_ < size_) {
            unsigned char c = data_[index_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
            ++index_;
        }
        return std::nullopt;
    }
    int peek() const { return index_ < size_ ? data_[index_] : -1; }

    // The common case of an integer field: at most 18 digits, in range, and
    // followed by neither a fraction nor an exponent. Anything else is left
    // to the full number reader, which reports the faults.
    template <Integer T>
    bool read_small_integer(T& out) {
        auto c = skip_whitespace();
        if (!c) return false;
        std::size_t i = index_;
        bool negative = *c == '-';
        if (negative) ++i;
        std::size_t first = i;
        std::uint64_t value = 0;
        if (i < size_ && data_[i] == '0') {
            ++i;
        } else {
            while (i < size_ && is_digit(data_[i]) && i - first < 18) value = value * 10 + (data_[i++] - '0');
        }
        if (i == first) return false;
        int next = i < size_ ? data_[i] : -1;
        if (is_digit(next) || next == '.' || next == 'e' || next == 'E') return false;
        if (negative) {
            if constexpr (std::is_signed_v<T>) {
                auto v = -static_cast<std::int64_t>(value);
                if (value == 0 || v < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return false;
                out = static_cast<T>(v);
            } else {
                return false;
            }
        } else {
            if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
            out = static_cast<T>(value);
        }
        index_ = i;
        return true;
    }
    DecodeError error_at(SyntaxCode code, std::size_t offset) const;
    DecodeError error(SyntaxCode code) const { return error_at(code, index_); }
    DecodeError peek_error(SyntaxCode code) const { return error_at(code, index_ < size_ ? index_ + 1 : size_); }
    Result<void> parse_ident(std::string_view rest);
    Result<Number> parse_number();
    Result<void> scan_fraction_and_exponent(bool& is_float);
    Result<void> skip_number();
    Result<void> check_number_range(std::size_t start);
    template <bool Checked>
    Result<void> skip();
    Result<void> check_exact();
    // Reads a string after its opening quote; the view is into the input or
    // into scratch_ and valid until the next read.
    Result<std::string_view> parse_string();
    template <bool Build>
    Result<void> scan_string(std::size_t& start);
    template <bool Build>
    Result<void> parse_escape();
    Result<std::uint16_t> decode_hex_escape();
    Result<void> enter_container();
    Result<std::size_t> match_word(std::string_view word, std::span<const std::string_view> words) const;

    const unsigned char* data_;
    std::size_t size_;
    std::size_t index_ = 0;
    int remaining_depth_ = max_depth;
    std::string scratch_;
};

}  // namespace zorv_protocol::json
