#include "zorv_assets/utf8_text.hpp"

#include "zorv_protocol/json/utf8.hpp"

namespace zorv_assets {

namespace {
std::size_t sequence_at(std::string_view text, std::size_t i) {
    auto data = reinterpret_cast<const unsigned char*>(text.data());
    return zorv_protocol::json::utf8_sequence_length(data + i, text.size() - i);
}
}  // namespace

std::optional<std::string> utf8_error(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = sequence_at(text, i);
        if (n == 0) return "invalid utf-8 sequence at byte offset " + std::to_string(i);
        i += n;
    }
    return std::nullopt;
}

std::string lossy_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = sequence_at(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace zorv_assets
