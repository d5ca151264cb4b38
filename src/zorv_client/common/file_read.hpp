// Reading a whole small file that the player or a document pointed the
// client at (a bootstrap document, a server certificate, a picture): only a
// regular file is read, it is opened without blocking so that a FIFO or a
// device named by mistake cannot hang the caller, and never more than a
// fixed number of bytes is taken in. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <variant>

namespace zorv_client {

class FileReadError {
public:
    // The operating system refused: its own text (a directory is EISDIR).
    struct System {
        int code = 0;
        friend bool operator==(const System&, const System&) = default;
    };
    // "not a regular file"
    struct NotRegularFile {
        friend bool operator==(const NotRegularFile&, const NotRegularFile&) = default;
    };
    // "file exceeds the limit of {limit} bytes". `found`: the file's size as
    // measured before reading, or the bytes read when it grew past the limit
    // while being read.
    struct TooLarge {
        std::size_t limit = 0;
        std::uintmax_t found = 0;
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    using Variant = std::variant<System, NotRegularFile, TooLarge>;

    FileReadError(Variant v) : value(v) {}
    std::string message() const;
    friend bool operator==(const FileReadError&, const FileReadError&) = default;

    Variant value;
};

// The file's bytes when it is a regular file of at most `max_bytes` bytes;
// a larger file is refused before any of it is read.
std::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                            std::size_t max_bytes) noexcept;

}  // namespace zorv_client
