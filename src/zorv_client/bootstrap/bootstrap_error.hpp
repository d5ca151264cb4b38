// The failure of any step of server discovery.
#pragma once

#include <expected>
#include <string>
#include <variant>

namespace zorv_client::client_bootstrap {

class ClientBootstrapError {
public:
    struct Fetch {
        std::string source;
        std::string reason;
        friend bool operator==(const Fetch&, const Fetch&) = default;
    };
    struct Parse {
        std::string reason;
        friend bool operator==(const Parse&, const Parse&) = default;
    };
    struct Validation {
        std::string reason;
        friend bool operator==(const Validation&, const Validation&) = default;
    };
    struct EndpointResolution {
        std::string endpoint;
        std::string reason;
        friend bool operator==(const EndpointResolution&, const EndpointResolution&) = default;
    };
    using Variant = std::variant<Fetch, Parse, Validation, EndpointResolution>;

    ClientBootstrapError(Variant value) : value(std::move(value)) {}

    // "client bootstrap fetch failed from {}: {}", "client bootstrap parse
    // failed: {}", "client bootstrap validation failed: {}", "client
    // bootstrap endpoint resolution failed for {}: {}".
    std::string message() const;

    friend bool operator==(const ClientBootstrapError&, const ClientBootstrapError&) = default;

    Variant value;
};

// A document that breaks a rule, as the checks return it.
inline std::unexpected<ClientBootstrapError> validation_failure(std::string reason) {
    return std::unexpected(ClientBootstrapError(ClientBootstrapError::Validation{std::move(reason)}));
}

}  // namespace zorv_client::client_bootstrap
