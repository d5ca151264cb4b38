// Domain names in the ASCII form that DNS, TLS and the URL standard use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorv_client::web {

// The URL standard's domain-to-ASCII (not strict). An ASCII domain without
// an "xn--" label is only lower-cased; any other goes label by label
// through UTS #46 processing (non-transitional, libidn2), so that "Bücher"
// becomes "xn--bcher-kva" and an "xn--" label must hold valid Punycode.
// None when a label cannot be mapped, or for input that is not UTF-8.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace zorv_client::web
