/*
 * Reads typed data out of a JSON value tree already in memory, following a pointer to the current
 * value. Scalar reads look at that value without moving. Stepping through an array or object moves
 * the pointer to the next child, which must happen before the child is read. The cursor keeps its
 * own container and index, so an outer walk can resume after a nested one has moved the pointer
 * elsewhere.
 */
#include "zorv_json/value_reader.hpp"

namespace zorv_protocol::json {

// Scalars are described with their value, arrays and objects by shape alone, so a large container
// is not spelled out in an error.
std::string describe_value(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::null: return describe_null();
        case Value::Kind::boolean: return describe_bool(value.as_bool());
        case Value::Kind::unsigned_int: return describe_unsigned(value.as_unsigned());
        case Value::Kind::signed_int: return describe_signed(value.as_signed());
        case Value::Kind::floating: return describe_float(value.as_float());
        case Value::Kind::string: return describe_string(value.as_string());
        case Value::Kind::array: return describe_sequence();
        case Value::Kind::object: return describe_map();
    }
    return {};
}

Result<Token> ValueReader::peek_value() const {
    switch (current_->kind()) {
        case Value::Kind::null: return Token::null;
        case Value::Kind::boolean: return Token::boolean;
        // The three numeric kinds share one token; read_number tells them apart again.
        case Value::Kind::unsigned_int:
        case Value::Kind::signed_int:
        case Value::Kind::floating: return Token::number;
        case Value::Kind::string: return Token::string;
        case Value::Kind::array: return Token::array;
        case Value::Kind::object: return Token::object;
    }
    return Token::other;
}

// Carries the stored kind over unchanged and fills just the matching field, so the caller must
// check n.kind before using n.u, n.i or n.f.
Result<Number> ValueReader::read_number(std::string_view expected) const {
    Number n;
    switch (current_->kind()) {
        case Value::Kind::unsigned_int:
            n.kind = Number::Kind::unsigned_int;
            n.u = current_->as_unsigned();
            return n;
        case Value::Kind::signed_int:
            n.kind = Number::Kind::signed_int;
            n.i = current_->as_signed();
            return n;
        case Value::Kind::floating:
            n.kind = Number::Kind::floating;
            n.f = current_->as_float();
            return n;
        default: return std::unexpected(invalid_type(expected));
    }
}

Result<void> ValueReader::read_bool(bool& out) const {
    if (!current_->is_bool()) return std::unexpected(invalid_type("a boolean"));
    out = current_->as_bool();
    return {};
}

Result<void> ValueReader::read_string(std::string& out) const {
    if (!current_->is_string()) return std::unexpected(invalid_type("a string"));
    out = current_->as_string();
    return {};
}

Result<std::size_t> ValueReader::read_word(std::span<const std::string_view> words) const {
    if (current_->is_string()) return match_word(current_->as_string(), words);
    if (!current_->is_object()) return std::unexpected(invalid_type("string or map"));
    const auto& members = current_->members();
    // Rejects {} as well as objects with several keys, which makes members[0] below valid.
    if (members.size() != 1) return std::unexpected(DecodeError::invalid_value(describe_map(), "map with a single key"));
    // The key is matched before its payload is checked, so an unknown word is reported ahead of a
    // bad unit.
    std::size_t index = ZORV_TRY(match_word(members[0].first, words));
    const Value& unit = members[0].second;
    // Held-back JSON may spell the unit as {} as well as null.
    if (unit.is_null() || (unit.is_object() && unit.members().empty())) return index;
    return std::unexpected(DecodeError::invalid_type(describe_value(unit), "unit"));
}

Result<std::size_t> ValueReader::read_identifier(std::span<const std::string_view> words) const {
    if (current_->is_string()) return match_word(current_->as_string(), words);
    // An unsigned number also serves as a position in the list: with three words, 2 is returned as
    // it is and 3 fails with "variant index 0 <= i < 3". Signed and floating values get the type
    // error instead.
    if (current_->kind() == Value::Kind::unsigned_int) {
        std::uint64_t index = current_->as_unsigned();
        if (index < words.size()) return static_cast<std::size_t>(index);
        return std::unexpected(DecodeError::invalid_value(
            describe_unsigned(index), "variant index 0 <= i < " + std::to_string(words.size())));
    }
    return std::unexpected(invalid_type("variant identifier"));
}

Result<void> ValueReader::read_unit(std::string_view expected) const {
    if (current_->is_null()) return {};
    return std::unexpected(invalid_type(expected));
}

Result<bool> ValueReader::next_element(Cursor& cursor) {
    const auto& items = cursor.container->items();
    if (cursor.next >= items.size()) return false;
    // Advances the cursor along with the pointer, so each element is handed out once; at the end
    // current_ stays where it was.
    current_ = &items[cursor.next++];
    return true;
}

Result<void> ValueReader::end_array(Cursor& cursor, std::size_t consumed) const {
    std::size_t total = cursor.container->items().size();
    // Fails if elements remain: with three items and the cursor at 2, the error gives length 3
    // against the consumed count. A cursor already at the end passes without a further
    // next_element call.
    if (cursor.next < total) return std::unexpected(DecodeError::invalid_length(total, elements_in_sequence(consumed)));
    return {};
}

Result<std::optional<std::string_view>> ValueReader::next_key(Cursor& cursor) {
    const auto& members = cursor.container->members();
    if (cursor.next >= members.size()) return std::optional<std::string_view>{};
    const auto& member = members[cursor.next++];
    current_ = &member.second;
    // The view points into the held member, so it stays usable while the tree is unchanged;
    // repeated keys come out one by one, in order.
    return std::optional<std::string_view>{member.first};
}

}  // namespace zorv_protocol::json
