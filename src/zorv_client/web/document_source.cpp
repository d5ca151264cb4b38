#include "zorv_client/web/document_source.hpp"

#include "zorv_assets/bundle_locator.hpp"

namespace zorv_client {

std::string DocumentSource::label() const {
    if (const auto* u = std::get_if<Url>(&value_)) return u->url;
    return zorv_assets::display_text(std::get<File>(value_).path);
}

}  // namespace zorv_client
