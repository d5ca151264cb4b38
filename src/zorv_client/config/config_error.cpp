/*
 * Turns a ConfigError into its message text by visiting the variant, with the refused text quoted
 * as it was stored.
 */
#include "zorv_client/config/config_error.hpp"

#include "zorv_client/common/render_target.hpp"

namespace zorv_client::config {

using render_target::RenderTarget;

std::string ConfigError::message() const {
    // There is one overload for each alternative and no catch-all, so a new alternative in
    // ConfigError::Variant does not compile until it has a message here.
    struct Visitor {
        std::string operator()(const MissingValue& e) const { return e.option + " requires a following value"; }
        std::string operator()(const InvalidSocketAddress& e) const {
            return "invalid socket address " + e.value + ": " + e.reason;
        }
        std::string operator()(const InvalidRenderBackend& e) const {
            // The accepted names are written out by hand here and in the timing, vsync, window and
            // trust mode messages, so they must follow any change in the matching parsers.
            return "invalid render backend " + e.value + "; expected auto, software, or gpu";
        }
        std::string operator()(const InvalidRenderTiming& e) const {
            return "invalid render timing " + e.value + "; expected off, overlay, or log";
        }
        std::string operator()(const InvalidRenderVsync& e) const {
            return "invalid render vsync " + e.value + "; expected on or off";
        }
        std::string operator()(const InvalidRenderTarget& e) const {
            // The list of names comes from RenderTarget, which does the parsing, so this message
            // follows valid_values().
            return "invalid render target " + e.value + "; expected " + std::string(RenderTarget::valid_values());
        }
        std::string operator()(const InvalidWindowMode& e) const {
            return "invalid window mode " + e.value + "; expected windowed or fullscreen";
        }
        std::string operator()(const InvalidServerTrustMode& e) const {
            return "invalid server trust mode " + e.value + "; expected public-pki or local-certificate";
        }
        std::string operator()(const UnexpectedArgument& e) const { return "unexpected argument: " + e.argument; }
        std::string operator()(const BundleLocator& e) const { return e.error.message(); }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace zorv_client::config
