// The compression of chunk files: one gzip stream (RFC 1952) through zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorv_replay {

// Why a gzip stream did not inflate.
class GunzipError {
public:
    // zlib refused the header or the compressed data; its own words.
    struct Corrupt {
        std::string detail;
        friend bool operator==(const Corrupt&, const Corrupt&) = default;
    };
    // The bytes ended inside the stream.
    struct Truncated {
        friend bool operator==(const Truncated&, const Truncated&) = default;
    };
    // The content grew beyond the caller's limit.
    struct TooLarge {
        std::size_t limit = 0;
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    using Variant = std::variant<Corrupt, Truncated, TooLarge>;

    GunzipError(Variant v) : value(std::move(v)) {}

    // The detail, "unexpected end of file" or
    // "inflated content exceeds {limit} bytes".
    std::string message() const;

    friend bool operator==(const GunzipError&, const GunzipError&) = default;
    Variant value;
};

// The content of the first gzip stream in `bytes`, at most `max_output`
// bytes of it; anything after the stream's end is ignored. The stream's
// checksum and length are verified.
std::expected<std::string, GunzipError> gunzip(std::span<const std::uint8_t> bytes, std::size_t max_output);

// One gzip stream of `content` at zlib's compression `level` (1 fastest, 9
// smallest). The header carries no name and no time, so the same content
// always gives the same bytes with one zlib build.
std::vector<std::uint8_t> gzip(std::string_view content, int level = 9);

}  // namespace zorv_replay
