#include "zorv_client/web/domain_name.hpp"

#include <idn2.h>

#include <cstdlib>
#include <memory>

#include "zorv_client/common/text_util.hpp"
#include "zorv_json/utf8.hpp"

namespace zorv_client::web {

namespace {

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool is_punycode_label(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' && label[3] == '-';
}

// One label through UTS #46 ToASCII.
std::optional<std::string> label_to_ascii(std::string_view label) {
    std::string input(label);
    char* output = nullptr;
    const int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NONTRANSITIONAL);
    std::unique_ptr<char, decltype(&std::free)> owned(output, &std::free);
    if (rc != IDN2_OK || output == nullptr) return std::nullopt;
    return std::string(output);
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    if (!zorv_protocol::json::is_valid_utf8(domain)) return std::nullopt;
    std::string out;
    out.reserve(domain.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = domain.find('.', start);
        const std::string_view label = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty()) {
            // Empty labels (a trailing dot, "a..b") are kept as they are.
        } else if (is_ascii(label) && !is_punycode_label(label)) {
            for (char c : label) out += ascii_lower(c);
        } else {
            auto ascii = label_to_ascii(label);
            if (!ascii) return std::nullopt;
            out += *ascii;
        }
        if (dot == std::string_view::npos) return out;
        out += '.';
        start = dot + 1;
    }
}

}  // namespace zorv_client::web
