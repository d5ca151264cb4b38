// The error that ends a run: the failures of the start-up steps and of the
// frame loop, printed by the command-line runner as one line.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/assets/asset_load_error.hpp"
#include "zorv_client/bootstrap/bootstrap_error.hpp"
#include "zorv_client/net/network_error.hpp"
#include "zorv_client/replay/load_error.hpp"

namespace zorv_client {

class ClientError {
public:
    // Printed as the inner error's own text.
    struct Bootstrap {
        client_bootstrap::ClientBootstrapError error;
        friend bool operator==(const Bootstrap&, const Bootstrap&) = default;
    };
    struct BundleLocator {
        zorv_assets::BundleLocatorError error;
        friend bool operator==(const BundleLocator&, const BundleLocator&) = default;
    };
    // Printed as the render-asset loader's own text.
    struct AssetLoad {
        assets::AssetLoadError error;
        friend bool operator==(const AssetLoad& a, const AssetLoad& b) { return a.error.message() == b.error.message(); }
    };
    // "account client error: {}".
    struct Account {
        std::string message;
        friend bool operator==(const Account&, const Account&) = default;
    };
    // Printed as the network runtime's own text.
    struct Network {
        net::ClientNetworkError error;
        friend bool operator==(const Network& a, const Network& b) { return a.error.message() == b.error.message(); }
    };
    // "replay load error: {}".
    struct ReplayLoad {
        replay::ReplayLoadError error;
        friend bool operator==(const ReplayLoad&, const ReplayLoad&) = default;
    };
    // "replay review control error: {}".
    struct ReplayReviewControl {
        std::string message;
        friend bool operator==(const ReplayReviewControl&, const ReplayReviewControl&) = default;
    };
    // "renderer backend error: {}".
    struct RendererBackend {
        std::string message;
        friend bool operator==(const RendererBackend&, const RendererBackend&) = default;
    };
    // "SDL client error: {}".
    struct Sdl {
        std::string message;
        friend bool operator==(const Sdl&, const Sdl&) = default;
    };
    // A window title holding a NUL character: "failed to update window
    // title: nul byte found in provided data at position: {}".
    struct WindowTitle {
        std::size_t nul_position = 0;
        friend bool operator==(const WindowTitle&, const WindowTitle&) = default;
    };
    using Variant = std::variant<Bootstrap, BundleLocator, AssetLoad, Account, Network, ReplayLoad,
                                 ReplayReviewControl, RendererBackend, Sdl, WindowTitle>;

    ClientError(Variant value) : value(std::move(value)) {}

    std::string message() const;

    friend bool operator==(const ClientError&, const ClientError&) = default;

    Variant value;
};

}  // namespace zorv_client
