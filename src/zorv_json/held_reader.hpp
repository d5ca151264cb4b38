// Reads a payload that came before its tag, once the tag is known, from the
// payload's own text (checked when it was passed over), so holding it back
// costs no more memory than the text itself.
//
// It answers the same calls as TextReader under the rules of a held-back
// value: a tag may be an integer index, a one-key word object may hold {}
// instead of null, the forms of a word are judged as "string or map", an
// over-long array is an invalid length, and errors carry no position (the
// enclosing text reader gives them its own).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorv_json/error.hpp"
#include "zorv_json/number.hpp"
#include "zorv_json/text_reader.hpp"
#include "zorv_json/value.hpp"

namespace zorv_protocol::json {

class HeldReader {
public:
    static constexpr bool buffered = true;
    using Cursor = TextReader::Cursor;

    // `text` is one value that TextReader::check_value accepted.
    explicit HeldReader(std::string_view text) : text_(text) {}

    Result<Token> peek_value() { return unplaced(text_.peek_value()); }
    DecodeError invalid_type(std::string_view expected) { return unplaced(text_.invalid_type(expected)); }

    Result<bool> take_null() { return unplaced(text_.take_null()); }
    Result<Number> read_number(std::string_view expected) { return unplaced(text_.read_number(expected)); }
    template <Integer T>
    Result<void> read_integer(T& out) {
        return unplaced(text_.read_integer(out));
    }
    Result<void> read_bool(bool& out) { return unplaced(text_.read_bool(out)); }
    Result<void> read_string(std::string& out) { return unplaced(text_.read_string(out)); }
    Result<std::size_t> read_word(std::span<const std::string_view> words);
    Result<std::size_t> read_identifier(std::span<const std::string_view> words);
    Result<void> read_unit(std::string_view expected) { return unplaced(text_.read_unit(expected)); }

    Result<Cursor> enter_array() { return unplaced(text_.enter_array()); }
    Result<bool> next_element(Cursor& cursor) { return unplaced(text_.next_element(cursor)); }
    Result<void> end_array(Cursor& cursor, std::size_t consumed);
    Result<Cursor> enter_object() { return unplaced(text_.enter_object()); }
    Result<std::optional<std::string_view>> next_key(Cursor& cursor) { return unplaced(text_.next_key(cursor)); }
    Result<void> end_object(Cursor& cursor) { return unplaced(text_.end_object(cursor)); }
    void abandon_array() { text_.abandon_array(); }
    void abandon_object() { text_.abandon_object(); }

    Result<void> skip_value() { return unplaced(text_.skip_value()); }
    std::optional<std::size_t> elements_left(Cursor cursor) { return text_.elements_left(cursor); }
    Result<Value> parse_value() { return unplaced(text_.parse_value()); }
    Result<void> check_value() { return unplaced(text_.check_value()); }
    std::size_t offset() const { return text_.offset(); }
    std::string_view text() const { return text_.text(); }

    DecodeError fix(DecodeError error) const { return error; }

private:
    static DecodeError unplaced(DecodeError error) {
        error.line = 0;
        error.column = 0;
        return error;
    }
    template <class T>
    static Result<T> unplaced(Result<T> r) {
        if (!r) return std::unexpected(unplaced(std::move(r).error()));
        return r;
    }

    TextReader text_;
};

}  // namespace zorv_protocol::json
