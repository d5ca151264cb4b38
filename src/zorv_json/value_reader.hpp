// Reads records from a buffered Value through the same calls as TextReader.
// The rules that differ from reading straight from the text live here: a
// tag may be an integer index, a one-key word object may hold {} instead of
// null, the forms of a word are judged as "string or map", an over-long array
// is an invalid length, and errors carry no position (the enclosing text
// reader gives them its own).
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

std::string describe_value(const Value& value);

class ValueReader {
public:
    static constexpr bool buffered = true;

    struct Cursor {
        const Value* container = nullptr;
        std::size_t next = 0;
    };

    explicit ValueReader(const Value& value) : current_(&value) {}

    Result<Token> peek_value() const;
    DecodeError invalid_type(std::string_view expected) const {
        return DecodeError::invalid_type(describe_value(*current_), expected);
    }

    Result<bool> take_null() const { return current_->is_null(); }
    Result<Number> read_number(std::string_view expected) const;
    template <Integer T>
    Result<void> read_integer(T& out) const {
        Number n = ZORV_TRY(read_number(integer_type_name<T>()));
        return number_to_integer(n, out);
    }
    Result<void> read_bool(bool& out) const;
    Result<void> read_string(std::string& out) const;
    Result<std::size_t> read_word(std::span<const std::string_view> words) const;
    Result<std::size_t> read_identifier(std::span<const std::string_view> words) const;
    Result<void> read_unit(std::string_view expected) const;

    Result<Cursor> enter_array() const { return Cursor{current_, 0}; }
    Result<bool> next_element(Cursor& cursor);
    Result<void> end_array(Cursor& cursor, std::size_t consumed) const;
    Result<Cursor> enter_object() const { return Cursor{current_, 0}; }
    Result<std::optional<std::string_view>> next_key(Cursor& cursor);
    Result<void> end_object(Cursor&) const { return {}; }
    void abandon_array() const {}
    void abandon_object() const {}

    Result<void> skip_value() const { return {}; }
    Result<Value> parse_value() const { return *current_; }
    const Value& current() const { return *current_; }

    DecodeError fix(DecodeError error) const { return error; }

private:
    const Value* current_;
};

}  // namespace zorv_protocol::json
