// The one failure type of every account-service request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace zorv_client::auth {

class NativeAccountError {
public:
    // The base URL fails the address rules, or an operation's path cannot be
    // resolved against it.
    struct InvalidServiceAddress {
        friend bool operator==(const InvalidServiceAddress&, const InvalidServiceAddress&) = default;
    };
    struct InvalidClientVersion {
        friend bool operator==(const InvalidClientVersion&, const InvalidClientVersion&) = default;
    };
    struct UnsupportedProtocol {
        friend bool operator==(const UnsupportedProtocol&, const UnsupportedProtocol&) = default;
    };
    // A request could not be built; nothing was sent.
    struct InvalidRequest {
        std::string detail;
        friend bool operator==(const InvalidRequest&, const InvalidRequest&) = default;
    };
    // The reply is not the expected document, is too large or fails the
    // operation's checks.
    struct InvalidResponse {
        friend bool operator==(const InvalidResponse&, const InvalidResponse&) = default;
    };
    struct CredentialStorageUnavailable {
        friend bool operator==(const CredentialStorageUnavailable&, const CredentialStorageUnavailable&) = default;
    };
    // No reply was obtained, or a 503 without a usable error document.
    struct ServiceUnavailable {
        friend bool operator==(const ServiceUnavailable&, const ServiceUnavailable&) = default;
    };
    // A 426 without a usable error document.
    struct UpdateRequired {
        friend bool operator==(const UpdateRequired&, const UpdateRequired&) = default;
    };
    // The service refused the request with its own code and message.
    struct Rejected {
        std::string code;
        std::string message;
        std::uint16_t status = 0;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    using Variant = std::variant<InvalidServiceAddress, InvalidClientVersion, UnsupportedProtocol, InvalidRequest,
                                 InvalidResponse, CredentialStorageUnavailable, ServiceUnavailable, UpdateRequired,
                                 Rejected>;

    template <class V>
        requires std::is_constructible_v<Variant, V&&>
    NativeAccountError(V&& alternative) : value(std::forward<V>(alternative)) {}

    // The whole display text, e.g. "account service is temporarily
    // unavailable"; a rejection shows the service's message.
    std::string message() const;
    // The code word, e.g. "temporarily_unavailable"; a rejection gives the
    // service's code.
    std::string_view code() const;

    template <class V>
    bool is() const {
        return std::holds_alternative<V>(value);
    }

    friend bool operator==(const NativeAccountError&, const NativeAccountError&) = default;

    Variant value;
};

}  // namespace zorv_client::auth
