// Where a document fetched from the web service comes from: a URL fetched
// over HTTPS, or a local file read from disk. The bootstrap document and the
// release manifest are both given this way.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <variant>

#include "zorv_client/web/https_client.hpp"

namespace zorv_client {

class DocumentSource {
public:
    struct Url {
        std::string url;
        friend bool operator==(const Url&, const Url&) = default;
    };
    struct File {
        std::filesystem::path path;
        friend bool operator==(const File&, const File&) = default;
    };

    static DocumentSource url(std::string text) { return DocumentSource(Url{std::move(text)}); }
    static DocumentSource file(std::filesystem::path path) { return DocumentSource(File{std::move(path)}); }

    bool is_file() const { return std::holds_alternative<File>(value_); }
    const std::variant<Url, File>& value() const { return value_; }

    // The URL exactly as configured, or the file path as the platform shows it.
    std::string label() const;

    friend bool operator==(const DocumentSource&, const DocumentSource&) = default;

private:
    explicit DocumentSource(std::variant<Url, File> value) : value_(std::move(value)) {}
    std::variant<Url, File> value_;
};

// The text of a document file: a regular file of at most `max_bytes` bytes,
// in UTF-8; else the reason.
std::expected<std::string, std::string> read_document_file(const std::filesystem::path& path, std::size_t max_bytes);

// The text of a document fetched from `url` as given (within 5 s, at most
// `max_bytes` bytes), in UTF-8; else the reason. The caller has checked the
// URL.
std::expected<std::string, std::string> fetch_document(const web::HttpsClient& http, const std::string& url,
                                                       std::size_t max_bytes);

}  // namespace zorv_client
