/*
 * Turns a discovery failure into one line of text by visiting its variant. The visitor has one
 * overload for each alternative and no catch-all, so a new kind of failure does not compile until
 * it has its wording.
 */
#include "zorv_client/bootstrap/bootstrap_error.hpp"

namespace zorv_client::client_bootstrap {

std::string ClientBootstrapError::message() const {
    struct Visitor {
        std::string operator()(const Fetch& e) const {
            return "client bootstrap fetch failed from " + e.source + ": " + e.reason;
        }
        std::string operator()(const Parse& e) const { return "client bootstrap parse failed: " + e.reason; }
        std::string operator()(const Validation& e) const { return "client bootstrap validation failed: " + e.reason; }
        std::string operator()(const EndpointResolution& e) const {
            return "client bootstrap endpoint resolution failed for " + e.endpoint + ": " + e.reason;
        }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace zorv_client::client_bootstrap
