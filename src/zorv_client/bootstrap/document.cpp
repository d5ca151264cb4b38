/*
 * Decodes the bootstrap text through the shared JSON codec and passes its error on unchanged.
 */
#include "zorv_client/bootstrap/document.hpp"

#include "zorv_protocol/codec.hpp"

namespace zorv_client::client_bootstrap {

std::expected<ClientBootstrapDocument, json::DecodeError> ClientBootstrapDocument::from_json(std::string_view text) {
    return zorv_protocol::from_json<ClientBootstrapDocument>(text);
}

}  // namespace zorv_client::client_bootstrap
