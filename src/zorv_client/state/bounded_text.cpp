#include "zorv_client/state/bounded_text.hpp"

namespace zorv_client::state {

namespace {

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    for (int back = 0; back < 3 && end > 0 && continuation_byte(text[end]); ++back) --end;
    return text.substr(0, end);
}

void cut_utf8(std::string& text, std::size_t limit) { text.resize(utf8_prefix(text, limit).size()); }

}  // namespace zorv_client::state
