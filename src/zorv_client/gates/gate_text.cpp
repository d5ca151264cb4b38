/*
 * Applies the login form's small text rules: a callsign check, a search for the code inside a
 * pasted link, and a filter for typed text that keeps whole characters within a byte limit.
 */
#include "zorv_client/gates/gate_text.hpp"

#include <array>

#include "zorv_client/auth/unicode_text.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/web/url.hpp"
#include "zorv_json/utf8.hpp"

namespace zorv_client::gates {

bool callsign_is_locally_valid(std::string_view text) {
    if (text.size() < 3 || text.size() > 16) return false;  // only ASCII passes, so bytes are characters
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string native_account_action_code(std::string_view text) {
    std::string_view trimmed = trim_whitespace(text);
    auto url = web::parse_url(trimmed);
    // Text that does not parse as a URL is taken to be the code itself.
    if (!url) return std::string(trimmed);
    auto pairs = web::parse_form_urlencoded(url->query().value_or(""));
    constexpr std::array<std::string_view, 4> keys = {"confirmation_code", "reset_code", "code", "token"};
    // The key order decides, not the order in the link: "?token=a&code=b" gives "b".
    for (std::string_view key : keys) {
        for (const auto& [name, value] : pairs) {
            if (name != key) continue;
            std::string_view inner = trim_whitespace(value);
            if (!inner.empty()) return std::string(inner);
            break;  // only the first pair of a name counts
        }
    }
    return std::string(trimmed);
}

std::string filter_gate_input_chars(std::string_view typed, std::size_t capacity) {
    std::string accepted;
    std::string encoded;
    for (std::size_t i = 0; i < typed.size();) {
        auth::DecodedChar c = auth::decode_char_at(typed, i);
        i += c.length;
        if (auth::is_control_char(c.code)) continue;
        encoded.clear();
        zorv_protocol::json::append_utf8(encoded, c.code);
        // With a capacity of 3, "aé" fits (1 + 2 bytes), while "aaé" stops after "aa", so no
        // character is split.
        if (accepted.size() + encoded.size() > capacity) break;
        accepted += encoded;
    }
    return accepted;
}

}  // namespace zorv_client::gates
