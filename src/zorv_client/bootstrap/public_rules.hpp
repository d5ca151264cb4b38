// Rules that keep the values the web service publishes public and well
// formed before the client connects to them, shows them or opens them. Each
// rule takes the value and a label naming it in the error, and returns the
// normalised value or a Validation error.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "zorv_client/bootstrap/bootstrap_error.hpp"

namespace zorv_client::client_bootstrap {

using RuleResult = std::expected<std::string, ClientBootstrapError>;

// Whether the text, with ASCII letters lower-cased, contains a fragment that
// must never appear in a published value (local paths, credentials,
// database names, cloud storage hosts, private-key markers).
bool contains_unsafe_public_text(std::string_view text);

// An https URL on a public host name; returns the serialised URL.
// "{} contains unsafe public text", "{} must be a URL: {}", "{} must use
// HTTPS", "{} host is missing", or the host rule's error.
RuleResult require_public_https_url(std::string_view value, std::string_view label);

// A public DNS name or public IPv4 address; returns it trimmed and
// lower-cased, an international name in its ASCII form, an IPv4 address (in
// any form a resolver reads, "0x8.8.8.8" or "134744072") in dotted decimal.
// A trailing dot is kept but the name is judged without it.
// "{} must be a public hostname".
RuleResult require_public_hostname(std::string_view text, std::string_view label);

// Lower-case letters, digits, '.', '_' and '-' after trimming and
// lower-casing. "{} is not a safe public name".
RuleResult require_safe_name(std::string_view text, std::string_view label);

// The host of a game server named by a local file with local-certificate
// trust: loopback and private addresses and "localhost" pass, unspecified
// addresses do not, anything else must be a public host name. IPv4
// addresses are read in every form and returned in dotted decimal.
// "{} must be a hostname or IP address", "{} must not be an unspecified
// bind address", or the public host rule's error.
RuleResult require_local_host(std::string_view text, std::string_view label);

}  // namespace zorv_client::client_bootstrap
