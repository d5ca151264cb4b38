// Domain names in the ASCII form that DNS, TLS and the URL standard use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorv_client::web {

// The URL standard's domain-to-ASCII (not strict). An ASCII domain without
// an "xn--" label is only lower-cased; any other goes through UTS #46
// ToASCII (non-transitional, bidi and joiner checks, no STD3 rules), so that
// "Bücher" becomes "xn--bcher-kva" and an "xn--" label must hold valid
// Punycode of a valid label. As the standard asks, hyphen positions, empty
// labels and the DNS length limits are not checked. None when a label
// cannot be mapped, or for input that is not UTF-8.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace zorv_client::web
