/*
 * Turns whichever failure a ClientError holds into the text shown to the user, by visiting its
 * variant.
 */
#include "zorv_client/shell/client_error.hpp"

namespace zorv_client {

// The visitor needs an overload for each alternative of Variant: adding one there without a
// matching operator() here stops the build. Alternatives with an inner error return its text
// unchanged, except ReplayLoad, which puts a prefix before it.
std::string ClientError::message() const {
    struct Visitor {
        std::string operator()(const Bootstrap& e) const { return e.error.message(); }
        std::string operator()(const BundleLocator& e) const { return e.error.message(); }
        std::string operator()(const AssetLoad& e) const { return e.error.message(); }
        std::string operator()(const Account& e) const { return "account client error: " + e.message; }
        std::string operator()(const Network& e) const { return e.error.message(); }
        std::string operator()(const ReplayLoad& e) const { return "replay load error: " + e.error.message(); }
        std::string operator()(const ReplayReviewControl& e) const {
            return "replay review control error: " + e.message;
        }
        std::string operator()(const RendererBackend& e) const { return "renderer backend error: " + e.message; }
        std::string operator()(const Sdl& e) const { return "SDL client error: " + e.message; }
        // The position is printed as stored, so a nul_position of 4 ends the text with "position:
        // 4".
        std::string operator()(const WindowTitle& e) const {
            return "failed to update window title: nul byte found in provided data at position: " +
                   std::to_string(e.nul_position);
        }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace zorv_client
