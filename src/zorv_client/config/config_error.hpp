// Why the command line or the environment could not become a configuration.
#pragma once

#include <string>
#include <variant>

#include "zorv_assets/bundle_locator.hpp"

namespace zorv_client::config {

// A variant with one small struct for each kind of failure, so that callers can compare errors by
// kind and content and need the text only for display.
class ConfigError {
public:
    // `option` is the option itself, such as "--callsign" given as the last argument.
    struct MissingValue {
        std::string option;
        friend bool operator==(const MissingValue&, const MissingValue&) = default;
    };
    struct InvalidSocketAddress {
        std::string value;
        // The address parser's own explanation, which message() puts after the refused text.
        std::string reason;
        friend bool operator==(const InvalidSocketAddress&, const InvalidSocketAddress&) = default;
    };
    // parse_args uses this for the environment variable and for the option alike, so the error
    // does not tell which one held the text. The same goes for the render timing, vsync, render
    // target and window mode errors.
    struct InvalidRenderBackend {
        std::string value;
        friend bool operator==(const InvalidRenderBackend&, const InvalidRenderBackend&) = default;
    };
    struct InvalidRenderTiming {
        std::string value;
        friend bool operator==(const InvalidRenderTiming&, const InvalidRenderTiming&) = default;
    };
    struct InvalidRenderVsync {
        std::string value;
        friend bool operator==(const InvalidRenderVsync&, const InvalidRenderVsync&) = default;
    };
    struct InvalidRenderTarget {
        std::string value;
        friend bool operator==(const InvalidRenderTarget&, const InvalidRenderTarget&) = default;
    };
    struct InvalidWindowMode {
        std::string value;
        friend bool operator==(const InvalidWindowMode&, const InvalidWindowMode&) = default;
    };
    struct InvalidServerTrustMode {
        std::string value;
        friend bool operator==(const InvalidServerTrustMode&, const InvalidServerTrustMode&) = default;
    };
    struct UnexpectedArgument {
        std::string argument;
        friend bool operator==(const UnexpectedArgument&, const UnexpectedArgument&) = default;
    };
    // Wraps the bundle selection's error whole; message() passes its text on unchanged.
    struct BundleLocator {
        zorv_assets::BundleLocatorError error;
        friend bool operator==(const BundleLocator&, const BundleLocator&) = default;
    };
    using Variant = std::variant<MissingValue, InvalidSocketAddress, InvalidRenderBackend, InvalidRenderTiming,
                                 InvalidRenderVsync, InvalidRenderTarget, InvalidWindowMode, InvalidServerTrustMode,
                                 UnexpectedArgument, BundleLocator>;

    // Not explicit, so a Variant converts by itself. An alternative can also initialise it
    // directly, as in parse_args's Error(ConfigError::MissingValue{arg}).
    ConfigError(Variant value) : value(std::move(value)) {}

    std::string message() const;

    // Equal only when both hold the same alternative with equal fields: a backend error and a
    // timing error for the same text differ.
    friend bool operator==(const ConfigError&, const ConfigError&) = default;

    Variant value;
};

}  // namespace zorv_client::config
