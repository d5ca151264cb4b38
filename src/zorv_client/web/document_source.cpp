/*
 * Loads a document's text from disk or over HTTPS, with the caller's byte limit handed to the
 * reader or client and the UTF-8 check made on the complete result. Failures come back as message
 * text, never as partial content.
 */
#include "zorv_client/web/document_source.hpp"

#include <chrono>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/common/file_read.hpp"
#include "zorv_json/utf8.hpp"

namespace zorv_client {

std::string DocumentSource::label() const {
    if (const auto* u = std::get_if<Url>(&value_)) return u->url;
    // File is the only other alternative, so this get follows from the failed Url test.
    return zorv_assets::display_text(std::get<File>(value_).path);
}

std::expected<std::string, std::string> read_document_file(const std::filesystem::path& path, std::size_t max_bytes) {
    auto text = read_regular_file(path, max_bytes);
    if (!text) return std::unexpected(text.error().message());
    if (!zorv_protocol::json::is_valid_utf8(*text)) return std::unexpected(std::string("file is not valid UTF-8"));
    // Moves the string out of the local result, sparing a copy of a possibly large document.
    return std::move(*text);
}

std::expected<std::string, std::string> fetch_document(const web::HttpsClient& http, const std::string& url,
                                                       std::size_t max_bytes) {
    auto response =
        http.get(url, web::HttpRequestLimits{.timeout = std::chrono::seconds(5), .max_body_bytes = max_bytes});
    if (!response) return std::unexpected(response.error().message());
    if (!zorv_protocol::json::is_valid_utf8(response->body))
        return std::unexpected(std::string("response body is not valid UTF-8"));
    return std::move(response->body);
}

}  // namespace zorv_client
