/*
 * Turns a refusal's text into a code and back by its position in known_words.
 */
#include "zorv_protocol/reject_codes.hpp"

#include <cstddef>

namespace zorv_protocol {

ServerRejectCode ServerRejectCode::from_text(std::string_view text) {
    // The index becomes the Kind, so both lists must keep one order: "auth_required" at 0 gives
    // Kind::auth_required.
    for (std::size_t i = 0; i < known_words.size(); ++i)
        if (known_words[i] == text) return ServerRejectCode(static_cast<Kind>(i));
    ServerRejectCode code;
    code.other_.assign(text);
    return code;
}

std::string_view ServerRejectCode::text() const {
    if (kind_ == Kind::other) return other_;
    return known_words[static_cast<std::size_t>(kind_)];
}

bool ServerRejectCode::contains(std::string_view pattern) const {
    return text().find(pattern) != std::string_view::npos;
}

}  // namespace zorv_protocol
