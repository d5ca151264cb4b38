// Where a document fetched from the web service comes from: a URL fetched
// over HTTPS, or a local file read from disk. The bootstrap document and the
// release manifest are both given this way.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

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

}  // namespace zorv_client
