// Where the bootstrap document comes from: a URL fetched over HTTPS or a
// local file.
#pragma once

#include "zorv_client/web/document_source.hpp"

namespace zorv_client::client_bootstrap {

using ClientBootstrapSource = DocumentSource;

}  // namespace zorv_client::client_bootstrap
