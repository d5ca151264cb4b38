#include "zorv_json/held_reader.hpp"

namespace zorv_protocol::json {

namespace {

// Whether the value at the start of `text` (after white space) is null or {}.
bool is_unit_spelling(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    std::size_t i = 0;
    while (i < text.size() && blank(text[i])) ++i;
    if (text.substr(i).starts_with("null")) return true;
    if (i >= text.size() || text[i] != '{') return false;
    ++i;
    while (i < text.size() && blank(text[i])) ++i;
    return i < text.size() && text[i] == '}';
}

}  // namespace

Result<std::size_t> HeldReader::read_word(std::span<const std::string_view> words) {
    Token token = ZORV_TRY(peek_value());
    if (token == Token::string) return read_identifier(words);
    if (token != Token::object) return std::unexpected(invalid_type("string or map"));
    // The one-key object form. As with a value held in memory, the member
    // count is judged first, then the word, then its unit (null or {}).
    Cursor cursor = ZORV_TRY(enter_object());
    auto key = ZORV_TRY(next_key(cursor));
    auto not_single = [] { return DecodeError::invalid_value(describe_map(), "map with a single key"); };
    if (!key) return std::unexpected(not_single());
    std::string word(*key);
    std::size_t unit_start = offset();
    bool unit = is_unit_spelling(text().substr(unit_start));
    ZORV_TRY(skip_value());
    if (ZORV_TRY(next_key(cursor))) return std::unexpected(not_single());
    ZORV_TRY(end_object(cursor));
    std::size_t index = ZORV_TRY(match_word(word, words));
    if (unit) return index;
    TextReader at_unit(text().substr(unit_start));
    return std::unexpected(unplaced(at_unit.invalid_type("unit")));
}

Result<std::size_t> HeldReader::read_identifier(std::span<const std::string_view> words) {
    Token token = ZORV_TRY(peek_value());
    if (token == Token::string) return unplaced(text_.read_identifier(words));
    if (token != Token::number) return std::unexpected(invalid_type("variant identifier"));
    Number n = ZORV_TRY(read_number("variant identifier"));
    if (n.kind != Number::Kind::unsigned_int)
        return std::unexpected(DecodeError::invalid_type(n.describe(), "variant identifier"));
    if (n.u < words.size()) return static_cast<std::size_t>(n.u);
    return std::unexpected(
        DecodeError::invalid_value(describe_unsigned(n.u), "variant index 0 <= i < " + std::to_string(words.size())));
}

Result<void> HeldReader::end_array(Cursor& cursor, std::size_t consumed) {
    // Elements left over make the array too long; count them for the message.
    std::size_t total = consumed;
    for (;;) {
        bool more = ZORV_TRY(next_element(cursor));
        if (!more) break;
        ZORV_TRY(skip_value());
        ++total;
    }
    ZORV_TRY(unplaced(text_.end_array(cursor, consumed)));
    if (total > consumed) return std::unexpected(DecodeError::invalid_length(total, elements_in_sequence(consumed)));
    return {};
}

}  // namespace zorv_protocol::json
