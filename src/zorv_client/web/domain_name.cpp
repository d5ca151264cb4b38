#include "zorv_client/web/domain_name.hpp"

#include <unicode/uidna.h>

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
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
           label[3] == '-';
}

bool has_punycode_label(std::string_view domain) {
    for (std::size_t start = 0;;) {
        const std::size_t dot = domain.find('.', start);
        if (is_punycode_label(domain.substr(start, dot - start))) return true;
        if (dot == std::string_view::npos) return false;
        start = dot + 1;
    }
}

// What the URL standard leaves unchecked (CheckHyphens and VerifyDnsLength
// are off): hyphens at the start, at the end or in the third and fourth
// places of a label, empty labels, and the DNS length limits.
constexpr std::uint32_t unchecked_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                           UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                           UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS #46 ToASCII of the whole domain, non-transitional, with the bidi and
// joiner checks and without the STD3 rules.
std::optional<std::string> uts46_to_ascii(std::string_view domain) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, IdnaCloser> idna(
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status));
    if (U_FAILURE(status)) return std::nullopt;
    std::string out(domain.size() * 4 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                   static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~unchecked_errors) != 0) return std::nullopt;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    if (!zorv_protocol::json::is_valid_utf8(domain)) return std::nullopt;
    if (domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
    if (is_ascii(domain) && !has_punycode_label(domain)) return ascii_lowercase(domain);
    return uts46_to_ascii(domain);
}

}  // namespace zorv_client::web
