/*
 * Reads JSON text from a byte buffer by moving one cursor, index_, with calls for typed values,
 * for whole Value trees and for passing over or checking a value. Callers go through an array with
 * enter_array, next_element and end_array, and through an object with enter_object, next_key and
 * end_object; the element or member value has to be read between two steps. After a failure inside
 * a container, abandon_array or abandon_object takes the place of the end call, so that
 * remaining_depth_ is given back once for each entry. Decoded strings share scratch_, so a view
 * from parse_string or next_key has to be used or copied before the next string is parsed.
 * parse_value and check_exact recurse within the depth limit, while skip walks iteratively and
 * keeps its open containers in a BitStack.
 */
#include "zorv_json/text_reader.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zorv_json/utf8.hpp"

namespace zorv_protocol::json {

namespace {

// The -1 for a byte that is no hex digit is what decode_hex_escape tests for, so it must stay
// outside 0 to 15.
int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True when any of the eight bytes needs a closer look inside a string:
// a quote, a backslash, a control character or a non-ASCII byte.
inline bool word_needs_attention(std::uint64_t x) {
    // Tests eight bytes with plain integer arithmetic. Subtracting 0x20 from a byte below it
    // borrows and sets the top bit: 0x1F - 0x20 gives 0xFF, while 'A' (0x41) gives 0x21 and stays
    // clear. A borrow can also mark the byte above, but only when a lower byte really matched, so
    // the answer for the whole word is exact even though the position of the match is not.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    // XOR with a repeated character turns each matching byte into zero, and this finds a zero
    // byte: 0x00 - 0x01 gives 0xFF, whose top bit survives the mask with ~v.
    auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    std::uint64_t below_space = (x - ones * 0x20) & ~x & highs;
    return (below_space | has_zero(x ^ (ones * '"')) | has_zero(x ^ (ones * '\\')) | (x & highs)) != 0;
}

// A stack of open containers for the iterative skipper: one bit per level,
// '[' = 0 and '{' = 1, growing without bound.
class BitStack {
public:
    void push(bool object) {
        // Level 64 is bit 0 of word 1, so a new word is needed once every 64 levels.
        std::size_t word = depth_ / 64, bit = depth_ % 64;
        if (word >= words_.size()) words_.push_back(0);
        // Both values are written out because pop leaves the old bit in place; a '[' pushed where
        // a '{' was popped would otherwise read back as an object.
        if (object) words_[word] |= (1ULL << bit);
        else words_[word] &= ~(1ULL << bit);
        ++depth_;
    }
    // Pops and returns whether the popped level was an object; empty() first.
    bool pop() {
        // depth_ is unsigned, so a pop at depth 0 would wrap around and index far outside words_.
        --depth_;
        return (words_[depth_ / 64] >> (depth_ % 64)) & 1ULL;
    }
    bool empty() const { return depth_ == 0; }
    std::size_t size() const { return depth_; }

private:
    std::vector<std::uint64_t> words_;
    // The number of bits in use. words_ does not shrink on pop, so its size says nothing about the
    // depth.
    std::size_t depth_ = 0;
};

}  // namespace

// While reading, the reader keeps a byte offset and no line count; locate works out line and
// column from the whole input when an error is built.
DecodeError TextReader::error_at(SyntaxCode code, std::size_t offset) const {
    DecodeError e = DecodeError::syntax(code);
    locate(std::string_view(reinterpret_cast<const char*>(data_), size_), offset, e.line, e.column);
    return e;
}

// Gives an error made without a position the current cursor's. One that already has a position
// passes through unchanged, so the place found deeper down is not overwritten.
DecodeError TextReader::fix(DecodeError error) const {
    if (!error.positioned())
        locate(std::string_view(reinterpret_cast<const char*>(data_), size_), index_, error.line, error.column);
    return error;
}

// Classifies the next value by its first byte and leaves the cursor on that byte. The rest is
// still unverified: "txyz" is reported as a boolean here and refused when read_bool spells out the
// word. A byte that starts no value is Token::other, not an error; only the end of the input is.
Result<Token> TextReader::peek_value() {
    auto c = skip_whitespace();
    if (!c) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_value));
    switch (*c) {
        case 'n': return Token::null;
        case 't':
        case 'f': return Token::boolean;
        case '"': return Token::string;
        case '[': return Token::array;
        case '{': return Token::object;
        default: return (*c == '-' || is_digit(*c)) ? Token::number : Token::other;
    }
}

// Expects the first letter to be consumed already, so "null" is checked as "ull". A wrong byte is
// consumed before the error is made, and input that stops early, such as "nul", is an end-of-input
// error. What follows the word is not looked at: the x of "nullx" is left for the next read.
Result<void> TextReader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (index_ >= size_) return std::unexpected(error(SyntaxCode::eof_while_parsing_value));
        unsigned char c = data_[index_++];
        if (c != static_cast<unsigned char>(expected)) return std::unexpected(error(SyntaxCode::expected_some_ident));
    }
    return {};
}

// Builds the error for a value of the wrong type. A scalar is read in full so that the message can
// describe it, and if it is itself malformed its syntax error is returned instead. Arrays and
// objects are described from their opening byte and not entered. The end of the input ends up in
// the default case through value_or(0).
DecodeError TextReader::invalid_type(std::string_view expected) {
    auto c = skip_whitespace();
    std::string found;
    switch (c.value_or(0)) {
        case 'n': {
            ++index_;
            if (auto r = parse_ident("ull"); !r) return r.error();
            found = describe_null();
            break;
        }
        case 't': {
            ++index_;
            if (auto r = parse_ident("rue"); !r) return r.error();
            found = describe_bool(true);
            break;
        }
        case 'f': {
            ++index_;
            if (auto r = parse_ident("alse"); !r) return r.error();
            found = describe_bool(false);
            break;
        }
        case '"': {
            ++index_;
            auto s = parse_string();
            if (!s) return s.error();
            found = describe_string(*s);
            break;
        }
        case '[': found = describe_sequence(); break;
        case '{': found = describe_map(); break;
        default:
            if (c && (*c == '-' || is_digit(*c))) {
                auto n = parse_number();
                if (!n) return n.error();
                found = n->describe();
                break;
            }
            return peek_error(SyntaxCode::expected_some_value);
    }
    // The cursor now stands behind a scalar but still on the bracket of a container, and fix takes
    // the position from there.
    return fix(DecodeError::invalid_type(found, expected));
}

// False means that no null starts here, with the cursor left on the value for the caller to read.
// The end of the input also gives false, since an empty optional differs from 'n', so the read
// that follows reports it. After an 'n' there is no way back: "nope" is an error, not false.
Result<bool> TextReader::take_null() {
    auto c = skip_whitespace();
    if (c != 'n') return false;
    ++index_;
    ZORV_TRY(parse_ident("ull"));
    return true;
}

// The fraction and exponent of a number, after its integer part: validates
// their grammar and leaves the cursor behind them. Sets `is_float` when
// either is there.
Result<void> TextReader::scan_fraction_and_exponent(bool& is_float) {
    if (peek() == '.') {
        ++index_;
        // At least one digit has to follow the point, so "1." fails, as end of input or as an
        // invalid number depending on whether bytes remain.
        if (!is_digit(peek()))
            return std::unexpected(peek_error(index_ >= size_ ? SyntaxCode::eof_while_parsing_value
                                                              : SyntaxCode::invalid_number));
        while (is_digit(peek())) ++index_;
        is_float = true;
    }
    if (peek() == 'e' || peek() == 'E') {
        ++index_;
        if (peek() == '+' || peek() == '-') ++index_;
        // "1e" and "1e+" at the end of the input are reported as cut short, whereas in "1ex" the x
        // is consumed and the number is invalid.
        if (index_ >= size_) return std::unexpected(error(SyntaxCode::eof_while_parsing_value));
        if (!is_digit(data_[index_])) {
            ++index_;
            return std::unexpected(error(SyntaxCode::invalid_number));
        }
        while (is_digit(peek())) ++index_;
        is_float = true;
    }
    return {};
}

// Reads the number at the cursor in one pass: the integer part is
// accumulated while it is validated; only a fraction, an exponent or more
// than 64 bits send it through the floating-point conversion.
Result<Number> TextReader::parse_number() {
    std::size_t start = index_;
    bool negative = peek() == '-';
    if (negative) ++index_;
    // At the end of the input c is 0, which falls to the last branch, so a lone "-" is an invalid
    // number.
    int c = index_ < size_ ? data_[index_++] : 0;
    std::uint64_t significand = 0;
    bool overflow = false;
    if (c == '0') {
        // A zero may not be followed by another digit: "01" fails, while "0", "0.5" and "0e1" go
        // on.
        if (is_digit(peek())) return std::unexpected(peek_error(SyntaxCode::invalid_number));
    } else if (c >= '1' && c <= '9') {
        significand = static_cast<std::uint64_t>(c - '0');
        while (index_ < size_ && is_digit(data_[index_])) {
            std::uint64_t digit = static_cast<std::uint64_t>(data_[index_] - '0');
            // overflow stays set once either step overflows; the wrapped significand is then not
            // used and the text is converted instead. 18446744073709551615 still fits, and with a
            // last digit of 6 the addition overflows.
            overflow |= __builtin_mul_overflow(significand, 10u, &significand);
            overflow |= __builtin_add_overflow(significand, digit, &significand);
            ++index_;
        }
    } else {
        return std::unexpected(error(SyntaxCode::invalid_number));
    }
    bool is_float = false;
    ZORV_TRY(scan_fraction_and_exponent(is_float));
    if (!is_float && !overflow) {
        Number n;
        if (!negative) {
            n.kind = Number::Kind::unsigned_int;
            n.u = significand;
        } else if (significand == 0) {
            // "-0" is not an integer.
            n.kind = Number::Kind::floating;
            n.f = -0.0;
        } else if (significand <= (1ULL << 63)) {
            n.kind = Number::Kind::signed_int;
            // Negating as unsigned and then casting avoids signed overflow at the lower end: a
            // significand of 2^63 becomes -9223372036854775808, whose magnitude has no positive
            // std::int64_t.
            n.i = static_cast<std::int64_t>(0 - significand);
        } else {
            // Magnitudes from 2^63 + 1 to 2^64 - 1 fit the significand but not a negative
            // std::int64_t, so they become doubles without going through the text.
            n.kind = Number::Kind::floating;
            n.f = -static_cast<double>(significand);
        }
        return n;
    }
    // Fractions, exponents and integers beyond 64 bits are floating numbers.
    std::string text(reinterpret_cast<const char*>(data_) + start, index_ - start);
    // strtod needs a terminated string, hence the copy of the number's bytes. A result too large,
    // as from "1e400", comes back infinite and is refused below; one too small, as from "1e-400",
    // is accepted.
    double value = std::strtod(text.c_str(), nullptr);
    if (std::isinf(value)) return std::unexpected(error(SyntaxCode::number_out_of_range));
    Number n;
    n.kind = Number::Kind::floating;
    n.f = value;
    return n;
}

// Validates a number without converting it.
Result<void> TextReader::skip_number() {
    // Follows the same grammar as parse_number but ignores the size, so "1e400" passes. The
    // checked walk calls check_number_range afterwards for that.
    if (peek() == '-') ++index_;
    int c = index_ < size_ ? data_[index_++] : 0;
    if (c == '0') {
        if (is_digit(peek())) return std::unexpected(peek_error(SyntaxCode::invalid_number));
    } else if (c >= '1' && c <= '9') {
        while (is_digit(peek())) ++index_;
    } else {
        return std::unexpected(error(SyntaxCode::invalid_number));
    }
    bool is_float = false;
    return scan_fraction_and_exponent(is_float);
}

// A value of another type goes to invalid_type, which may consume it, so after a failure the
// cursor is not back at the start of the value.
Result<Number> TextReader::read_number(std::string_view expected) {
    auto token = ZORV_TRY(peek_value());
    if (token != Token::number) return std::unexpected(invalid_type(expected));
    return parse_number();
}

// out is written only after the whole word has matched, so a failed read leaves the caller's value
// as it was.
Result<void> TextReader::read_bool(bool& out) {
    auto c = skip_whitespace();
    if (!c) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_value));
    if (*c == 't') {
        ++index_;
        ZORV_TRY(parse_ident("rue"));
        out = true;
        return {};
    }
    if (*c == 'f') {
        ++index_;
        ZORV_TRY(parse_ident("alse"));
        out = false;
        return {};
    }
    return std::unexpected(invalid_type("a boolean"));
}

Result<void> TextReader::read_string(std::string& out) {
    auto c = skip_whitespace();
    if (!c) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_value));
    if (*c != '"') return std::unexpected(invalid_type("a string"));
    ++index_;
    auto s = ZORV_TRY(parse_string());
    // The view may point into scratch_, which the next parse_string clears, so the text is copied
    // out here. out keeps its old content if the string was malformed.
    out.assign(s.data(), s.size());
    return {};
}

Result<std::size_t> TextReader::match_word(std::string_view word, std::span<const std::string_view> words) const {
    // The json:: qualifier is needed: inside the class the plain name finds this method first,
    // which would call itself without end.
    auto index = json::match_word(word, words);
    if (!index) return std::unexpected(fix(std::move(index.error())));
    return index;
}

Result<std::size_t> TextReader::read_identifier(std::span<const std::string_view> words) {
    auto c = skip_whitespace();
    if (!c) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_value));
    if (*c != '"') return std::unexpected(invalid_type("variant identifier"));
    ++index_;
    auto s = ZORV_TRY(parse_string());
    return match_word(s, words);
}

// Accepts a word in two forms, "word" or {"word": null}, and returns its index in words. A value
// that starts with neither a quote nor a brace is a syntax error here, not an invalid type.
Result<std::size_t> TextReader::read_word(std::span<const std::string_view> words) {
    auto c = skip_whitespace();
    if (!c) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_value));
    if (*c == '"') return read_identifier(words);
    if (*c != '{') return std::unexpected(peek_error(SyntaxCode::expected_some_value));
    // The one-key object form: {"word": null}.
    ZORV_TRY(enter_container());
    // Runs in a lambda so that an early return from ZORV_TRY leaves the lambda and not read_word;
    // the depth taken by enter_container is then given back below on success and failure alike.
    auto inner = [&]() -> Result<std::size_t> {
        std::size_t index = ZORV_TRY(read_identifier(words));
        auto colon = skip_whitespace();
        if (!colon) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_object));
        if (*colon != ':') return std::unexpected(peek_error(SyntaxCode::expected_colon));
        ++index_;
        ZORV_TRY(read_unit("unit"));
        return index;
    }();
    ++remaining_depth_;
    if (!inner) return inner;
    auto close = skip_whitespace();
    if (!close) return std::unexpected(error(SyntaxCode::eof_while_parsing_object));
    // The object form holds exactly one key, so even a comma is refused here.
    if (*close != '}') return std::unexpected(error(SyntaxCode::expected_some_value));
    ++index_;
    return inner;
}

// Requires a null and consumes it. Unlike take_null, it makes an error of any other value.
Result<void> TextReader::read_unit(std::string_view expected) {
    auto c = skip_whitespace();
    if (!c) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_value));
    if (*c != 'n') return std::unexpected(invalid_type(expected));
    ++index_;
    return parse_ident("ull");
}

Result<void> TextReader::enter_container() {
    // Refuses when the count reaches 0, so a limit of 3 admits two nested containers and stops the
    // third. The count is put back before the error, so a failed entry must not be followed by an
    // end or abandon call.
    if (--remaining_depth_ == 0) {
        ++remaining_depth_;
        return std::unexpected(peek_error(SyntaxCode::recursion_limit_exceeded));
    }
    // Consumes the opening bracket without looking at it; the caller has to have seen it already.
    ++index_;
    return {};
}

// Expects the cursor on '['. After success, one call of end_array or abandon_array has to follow,
// or every later container would find one level less.
Result<TextReader::Cursor> TextReader::enter_array() {
    ZORV_TRY(enter_container());
    return Cursor{};
}

Result<TextReader::Cursor> TextReader::enter_object() {
    ZORV_TRY(enter_container());
    return Cursor{};
}

// True leaves the cursor before an element that the caller must read; false leaves it on ']' for
// end_array to consume. For "[1, 2]" the first call consumes nothing but whitespace, the second
// passes the comma, and the third sees ']'. The first call does not examine the byte it finds, so
// "[,]" fails when the element is read.
Result<bool> TextReader::next_element(Cursor& cursor) {
    auto c = skip_whitespace();
    if (!c) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_list));
    if (*c == ']') return false;
    if (cursor.first) {
        cursor.first = false;
        return true;
    }
    if (*c != ',') return std::unexpected(peek_error(SyntaxCode::expected_list_comma_or_end));
    ++index_;
    auto after = skip_whitespace();
    if (!after) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_value));
    // Looking past the comma here lets "[1,]" be reported as a trailing comma and not as a missing
    // value.
    if (*after == ']') return std::unexpected(peek_error(SyntaxCode::trailing_comma));
    return true;
}

// Gives the depth back before anything can fail, so abandon_array must not follow it even on an
// error. It also catches a caller that stopped early: after two elements of "[1,2,3]" it finds the
// comma and then a 3, and reports trailing characters.
Result<void> TextReader::end_array(Cursor&, std::size_t) {
    ++remaining_depth_;
    auto c = skip_whitespace();
    if (!c) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_list));
    if (*c == ']') {
        ++index_;
        return {};
    }
    if (*c == ',') {
        ++index_;
        if (skip_whitespace() == ']') return std::unexpected(peek_error(SyntaxCode::trailing_comma));
    }
    return std::unexpected(peek_error(SyntaxCode::trailing_characters));
}

// Gives back the depth after an element failed, and steps over ']' if it is next. It reports
// nothing, since the caller already holds the error to return.
void TextReader::abandon_array() {
    ++remaining_depth_;
    if (skip_whitespace() == ']') ++index_;
}

// Consumes the key and its colon and leaves the cursor before the member's value, which must be
// read before the next call. The key may be a view into scratch_, so a caller that needs it after
// reading a string value has to copy it.
Result<std::optional<std::string_view>> TextReader::next_key(Cursor& cursor) {
    auto c = skip_whitespace();
    if (!c) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_object));
    // The empty optional means the end of the object, with '}' left for end_object. The key "" is
    // different: an optional that holds an empty view.
    if (*c == '}') return std::optional<std::string_view>{};
    if (cursor.first) {
        cursor.first = false;
        if (*c != '"') return std::unexpected(peek_error(SyntaxCode::key_must_be_a_string));
    } else {
        if (*c != ',') return std::unexpected(peek_error(SyntaxCode::expected_object_comma_or_end));
        ++index_;
        auto after = skip_whitespace();
        if (!after) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_value));
        if (*after == '}') return std::unexpected(peek_error(SyntaxCode::trailing_comma));
        if (*after != '"') return std::unexpected(peek_error(SyntaxCode::key_must_be_a_string));
    }
    ++index_;
    auto key = ZORV_TRY(parse_string());
    auto colon = skip_whitespace();
    if (!colon) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_object));
    if (*colon != ':') return std::unexpected(peek_error(SyntaxCode::expected_colon));
    ++index_;
    return std::optional<std::string_view>{key};
}

// As with end_array, the depth goes back first, so no abandon_object follows a failure. Any comma
// found here is reported as trailing, without a look at what comes after it.
Result<void> TextReader::end_object(Cursor&) {
    ++remaining_depth_;
    auto c = skip_whitespace();
    if (!c) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_object));
    if (*c == '}') {
        ++index_;
        return {};
    }
    if (*c == ',') return std::unexpected(peek_error(SyntaxCode::trailing_comma));
    return std::unexpected(peek_error(SyntaxCode::trailing_characters));
}

void TextReader::abandon_object() {
    ++remaining_depth_;
    if (skip_whitespace() == '}') ++index_;
}

Result<std::uint16_t> TextReader::decode_hex_escape() {
    // With fewer than four bytes left the cursor moves to the end of the input, so the error is
    // placed there and not inside the escape.
    if (size_ - index_ < 4) {
        index_ = size_;
        return std::unexpected(error(SyntaxCode::eof_while_parsing_string));
    }
    std::uint16_t n = 0;
    for (int k = 0; k < 4; ++k) {
        int v = hex_value(data_[index_++]);
        if (v < 0) return std::unexpected(error(SyntaxCode::invalid_escape));
        // Each digit shifts the earlier ones up by four bits: "00e9" goes through 0, 0, 0xE and
        // ends as 0xE9.
        n = static_cast<std::uint16_t>((n << 4) | v);
    }
    return n;
}

// After the backslash. With Build, the decoded character goes to scratch_.
template <bool Build>
Result<void> TextReader::parse_escape() {
    // Starts behind the backslash. Both forms validate alike, which lets the skipping walk refuse
    // the same escapes as the decoding one without touching scratch_.
    if (index_ >= size_) return std::unexpected(error(SyntaxCode::eof_while_parsing_string));
    unsigned char c = data_[index_++];
    char simple = 0;
    switch (c) {
        case '"': simple = '"'; break;
        case '\\': simple = '\\'; break;
        case '/': simple = '/'; break;
        case 'b': simple = '\b'; break;
        case 'f': simple = '\f'; break;
        case 'n': simple = '\n'; break;
        case 'r': simple = '\r'; break;
        case 't': simple = '\t'; break;
        case 'u': break;
        default: return std::unexpected(error(SyntaxCode::invalid_escape));
    }
    if (c != 'u') {
        if constexpr (Build) scratch_ += simple;
        return {};
    }
    std::uint32_t code = ZORV_TRY(decode_hex_escape());
    if (code >= 0xDC00 && code <= 0xDFFF)
        return std::unexpected(error(SyntaxCode::lone_leading_surrogate_in_hex_escape));
    if (code >= 0xD800 && code <= 0xDBFF) {
        for (char expected : {'\\', 'u'}) {
            if (index_ >= size_) return std::unexpected(error(SyntaxCode::eof_while_parsing_string));
            if (data_[index_] != static_cast<unsigned char>(expected)) {
                ++index_;
                return std::unexpected(error(SyntaxCode::unexpected_end_of_hex_escape));
            }
            ++index_;
        }
        std::uint32_t low = ZORV_TRY(decode_hex_escape());
        if (low < 0xDC00 || low > 0xDFFF)
            return std::unexpected(error(SyntaxCode::lone_leading_surrogate_in_hex_escape));
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if constexpr (Build) append_utf8(scratch_, code);
    return {};
}

// Scans string content up to the closing quote (consumed). With Build,
// escaped text is gathered into scratch_ from `start` on.
template <bool Build>
Result<void> TextReader::scan_string(std::size_t& start) {
    for (;;) {
        // Skips eight plain bytes at a time. A word with anything special in it is left to the
        // loop below, which finds the exact byte and also handles the last few bytes of the input.
        while (size_ - index_ >= 8) {
            std::uint64_t word;
            // memcpy makes the read valid at any alignment.
            std::memcpy(&word, data_ + index_, 8);
            if (word_needs_attention(word)) break;
            index_ += 8;
        }
        while (index_ < size_) {
            unsigned char c = data_[index_];
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++index_;
        }
        if (index_ >= size_) return std::unexpected(error(SyntaxCode::eof_while_parsing_string));
        unsigned char c = data_[index_];
        if (c == '"') {
            // scratch_ is still empty if no escape was met, and then nothing is copied:
            // parse_string returns a view of the input.
            if constexpr (Build)
                if (!scratch_.empty()) scratch_.append(reinterpret_cast<const char*>(data_) + start, index_ - start);
            ++index_;
            return {};
        }
        if (c == '\\') {
            if constexpr (Build) {
                // Copies the plain run before the escape; start then moves behind the escape for
                // the next run. For ab\ncd, "ab" is appended here, the newline by parse_escape,
                // and "cd" at the closing quote.
                scratch_.append(reinterpret_cast<const char*>(data_) + start, index_ - start);
                if (scratch_.empty()) scratch_.reserve(32);
            }
            ++index_;
            ZORV_TRY(parse_escape<Build>());
            start = index_;
            continue;
        }
        if (c < 0x20) {
            ++index_;
            return std::unexpected(error(SyntaxCode::control_character_while_parsing_string));
        }
        // A length of 0 marks an invalid sequence. A valid one is stepped over whole and stays
        // part of the current run, so its bytes are copied unchanged.
        std::size_t n = utf8_sequence_length(data_ + index_, size_ - index_);
        if (n == 0) {
            ++index_;
            return std::unexpected(error(SyntaxCode::invalid_unicode_code_point));
        }
        index_ += n;
    }
}

Result<std::string_view> TextReader::parse_string() {
    std::size_t begin = index_;
    std::size_t start = index_;
    // Must be cleared before the scan, because an empty scratch_ afterwards is the sign that the
    // string had no escapes.
    scratch_.clear();
    ZORV_TRY(scan_string<true>(start));
    // Every escape decodes to at least one byte, so an empty scratch_ means
    // the text is the input bytes themselves.
    if (!scratch_.empty()) return std::string_view(scratch_);
    // The cursor is behind the closing quote, which the extra 1 leaves out: for "abc" at offset 0,
    // begin is 1 and index_ is 5, giving a length of 3.
    return std::string_view(reinterpret_cast<const char*>(data_) + begin, index_ - 1 - begin);
}

// The unchecked walk tests syntax but neither the depth limit nor the range of numbers, so "1e400"
// is passed over.
Result<void> TextReader::skip_value() { return skip<false>(); }

// Counts the elements still ahead by walking them and then puts the cursor back. The Cursor is a
// copy, and the unchecked skip changes neither remaining_depth_ nor scratch_, so the caller's
// iteration goes on undisturbed. Malformed input gives an empty result, and its error is left for
// the real read to find.
std::optional<std::size_t> TextReader::elements_left(Cursor cursor) {
    const std::size_t saved_index = index_;
    std::optional<std::size_t> elements;
    for (std::size_t seen = 0;; ++seen) {
        const Result<bool> more = next_element(cursor);
        if (!more) break;
        if (!*more) {
            elements = seen;
            break;
        }
        if (!skip_value()) break;
    }
    index_ = saved_index;
    return elements;
}

// Passes over one value without recursion. `object` tells the kind of the innermost container, and
// the stack holds a container while one of its elements is being walked. In [1,{"a":2}] the array
// is pushed for the 1, popped after it and pushed again at the comma; the object is pushed after
// its key, popped after the 2, and its '}' pops the array, whose ']' finds the stack empty and
// ends the walk.
template <bool Checked>
Result<void> TextReader::skip() {
    BitStack stack;
    for (;;) {
        auto c = skip_whitespace();
        if (!c) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_value));
        bool opened = false;
        bool object = false;
        switch (*c) {
            case 'n': ++index_; ZORV_TRY(parse_ident("ull")); break;
            case 't': ++index_; ZORV_TRY(parse_ident("rue")); break;
            case 'f': ++index_; ZORV_TRY(parse_ident("alse")); break;
            case '"': {
                ++index_;
                std::size_t start = index_;
                ZORV_TRY(scan_string<false>(start));
                break;
            }
            // The stack holds the containers around this one. With remaining_depth_ at 3, two open
            // containers give 2 + 1 >= 3 and the third is refused, just as enter_container would
            // refuse it.
            case '[':
            case '{':
                // Checked: as deep as parse_value would let it go.
                if (Checked && stack.size() + 1 >= static_cast<std::size_t>(remaining_depth_))
                    return std::unexpected(peek_error(SyntaxCode::recursion_limit_exceeded));
                ++index_;
                opened = true;
                object = *c == '{';
                break;
            default:
                if (*c == '-' || is_digit(*c)) {
                    std::size_t start = index_;
                    ZORV_TRY(skip_number());
                    if constexpr (Checked) ZORV_TRY(check_number_range(start));
                    break;
                }
                return std::unexpected(peek_error(SyntaxCode::expected_some_value));
        }
        bool accept_comma;
        if (opened) {
            // Right after an opening bracket a closer may follow but a comma may not: "[,]" leaves
            // the loop below and fails at the comma as a missing value.
            accept_comma = false;
        } else {
            // A scalar outside any container is the whole value. Otherwise the pop brings back the
            // container that the scalar belongs to.
            if (stack.empty()) return {};
            accept_comma = true;
            object = stack.pop();
        }
        // Close every container that ends here; stop at the next element.
        for (;;) {
            auto d = skip_whitespace();
            if (!d) return std::unexpected(peek_error(object ? SyntaxCode::eof_while_parsing_object
                                                             : SyntaxCode::eof_while_parsing_list));
            // A closer right after this comma is caught further on, as a missing value in an array
            // or a missing key in an object, and not as a trailing comma. check_value walks a
            // failed value again to get the code parse_value gives.
            if (*d == ',' && accept_comma) {
                ++index_;
                break;
            }
            if ((*d == ']' && !object) || (*d == '}' && object)) {
                ++index_;
                if (stack.empty()) return {};
                object = stack.pop();
                accept_comma = true;
                continue;
            }
            if (accept_comma)
                return std::unexpected(peek_error(object ? SyntaxCode::expected_object_comma_or_end
                                                         : SyntaxCode::expected_list_comma_or_end));
            break;
        }
        if (object) {
            auto k = skip_whitespace();
            if (!k) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_object));
            if (*k != '"') return std::unexpected(peek_error(SyntaxCode::key_must_be_a_string));
            ++index_;
            std::size_t start = index_;
            ZORV_TRY(scan_string<false>(start));
            auto colon = skip_whitespace();
            if (!colon) return std::unexpected(peek_error(SyntaxCode::eof_while_parsing_object));
            if (*colon != ':') return std::unexpected(peek_error(SyntaxCode::expected_colon));
            ++index_;
        }
        // Pushed before each element, the first included, so that the pop after the element finds
        // its container again.
        stack.push(object);
    }
}

Result<Value> TextReader::parse_value() {
    auto token = ZORV_TRY(peek_value());
    switch (token) {
        case Token::null: ++index_; ZORV_TRY(parse_ident("ull")); return Value::make_null();
        case Token::boolean: {
            bool b = false;
            ZORV_TRY(read_bool(b));
            return Value::make_bool(b);
        }
        case Token::number: {
            Number n = ZORV_TRY(parse_number());
            switch (n.kind) {
                case Number::Kind::unsigned_int: return Value::make_unsigned(n.u);
                case Number::Kind::signed_int: return Value::make_signed(n.i);
                case Number::Kind::floating: return Value::make_float(n.f);
            }
            return Value();
        }
        case Token::string: {
            ++index_;
            auto s = ZORV_TRY(parse_string());
            return Value::make_string(std::string(s));
        }
        case Token::array: {
            Cursor cursor = ZORV_TRY(enter_array());
            std::vector<Value> items;
            for (;;) {
                auto more = next_element(cursor);
                // enter_array succeeded, so the depth has to be given back before the error
                // leaves; end_array below does this itself and needs no such care.
                if (!more) { abandon_array(); return std::unexpected(more.error()); }
                if (!*more) break;
                auto item = parse_value();
                if (!item) { abandon_array(); return std::unexpected(item.error()); }
                items.push_back(std::move(*item));
            }
            ZORV_TRY(end_array(cursor, items.size()));
            return Value::make_array(std::move(items));
        }
        case Token::object: {
            Cursor cursor = ZORV_TRY(enter_object());
            std::vector<Value::Member> members;
            for (;;) {
                auto key = next_key(cursor);
                if (!key) { abandon_object(); return std::unexpected(key.error()); }
                if (!*key) break;
                // Copied before the value is read, since a string inside the value would overwrite
                // scratch_ and the key with it.
                std::string name(**key);
                auto item = parse_value();
                if (!item) { abandon_object(); return std::unexpected(item.error()); }
                // Members are gathered in input order with no check for a repeated name, so
                // duplicates are all kept in the list.
                members.emplace_back(std::move(name), std::move(*item));
            }
            ZORV_TRY(end_object(cursor));
            return Value::make_object(std::move(members));
        }
        case Token::other: break;
    }
    return std::unexpected(peek_error(SyntaxCode::expected_some_value));
}

// A number that parse_number would read as a double must not overflow.
Result<void> TextReader::check_number_range(std::size_t start) {
    std::string_view text(reinterpret_cast<const char*>(data_) + start, index_ - start);
    std::size_t digits = text.size() - (text.front() == '-' ? 1 : 0);
    // An integer of up to 19 digits is below 2^64, whose smallest value has 20 digits, so it
    // cannot overflow and the conversion is saved. The sign is not counted.
    if (text.find_first_of(".eE") == std::string_view::npos && digits < 20) return {};
    std::string copy(text);
    if (std::isinf(std::strtod(copy.c_str(), nullptr))) return std::unexpected(error(SyntaxCode::number_out_of_range));
    return {};
}

Result<void> TextReader::check_value() {
    // The fast walk accepts exactly what parse_value accepts; on a fault the
    // value is walked again as parse_value walks it, for the same error.
    std::size_t start = index_;
    if (skip<true>()) return {};
    // Resetting the cursor is enough for a second walk, because the skip leaves remaining_depth_
    // and scratch_ alone.
    index_ = start;
    return check_exact();
}

// Makes the same calls in the same order as parse_value but builds no Value, so a fault shows up
// at the same point with the same code. The two have to be changed together, or check_value would
// report other errors than a real read.
Result<void> TextReader::check_exact() {
    auto token = ZORV_TRY(peek_value());
    switch (token) {
        case Token::null: ++index_; return parse_ident("ull");
        case Token::boolean: {
            bool b = false;
            return read_bool(b);
        }
        case Token::number: {
            ZORV_TRY(parse_number());
            return {};
        }
        case Token::string: {
            ++index_;
            ZORV_TRY(parse_string());
            return {};
        }
        case Token::array: {
            Cursor cursor = ZORV_TRY(enter_array());
            std::size_t count = 0;
            for (;;) {
                auto more = next_element(cursor);
                if (!more) { abandon_array(); return std::unexpected(more.error()); }
                if (!*more) break;
                auto item = check_exact();
                if (!item) { abandon_array(); return std::unexpected(item.error()); }
                ++count;
            }
            // end_array does not use the count; its parameter is unnamed.
            return end_array(cursor, count);
        }
        case Token::object: {
            Cursor cursor = ZORV_TRY(enter_object());
            for (;;) {
                auto key = next_key(cursor);
                if (!key) { abandon_object(); return std::unexpected(key.error()); }
                if (!*key) break;
                auto item = check_exact();
                if (!item) { abandon_object(); return std::unexpected(item.error()); }
            }
            return end_object(cursor);
        }
        case Token::other: break;
    }
    return std::unexpected(peek_error(SyntaxCode::expected_some_value));
}

// Call it after the top-level value: whitespace may follow, but any other byte is an error, such
// as the 2 in "1 2".
Result<void> TextReader::finish() {
    if (skip_whitespace()) return std::unexpected(peek_error(SyntaxCode::trailing_characters));
    return {};
}

// kind decides which of u, i and f holds the number; the other two are left at their defaults by
// parse_number.
std::string Number::describe() const {
    switch (kind) {
        case Kind::unsigned_int: return describe_unsigned(u);
        case Kind::signed_int: return describe_signed(i);
        case Kind::floating: return describe_float(f);
    }
    return {};
}

}  // namespace zorv_protocol::json
