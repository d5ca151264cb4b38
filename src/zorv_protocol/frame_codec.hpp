// The frame of every lane: a 4-byte big-endian body length, then exactly that
// many bytes of compact UTF-8 JSON.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_json/codec.hpp"

namespace zorv_protocol {

// The largest body a stream reader accepts. A peer's announced length is
// checked against it before anything is allocated.
inline constexpr std::uint32_t max_frame_body_bytes = 16u * 1024u * 1024u;
inline constexpr std::size_t frame_prefix_bytes = 4;

class FrameCodecError {
public:
    struct PayloadTooLarge {
        std::uint64_t length;
    };
    struct LengthMismatch {
        std::uint64_t expected;
        std::uint64_t provided;
    };
    struct Serialize {
        std::string text;
    };
    struct Deserialize {
        std::string text;
    };
    using Variant = std::variant<PayloadTooLarge, LengthMismatch, Serialize, Deserialize>;

    FrameCodecError(Variant v) : value(std::move(v)) {}

    std::string message() const;

    Variant value;
};

// The big-endian length prefix of a body of `length` bytes, or PayloadTooLarge.
std::expected<std::array<std::uint8_t, 4>, FrameCodecError> frame_prefix(std::uint64_t length);
// The body of a whole frame after the length checks.
std::expected<std::string_view, FrameCodecError> frame_body(std::span<const std::uint8_t> frame);
// The length that a 4-byte prefix announces.
std::uint32_t announced_length(std::span<const std::uint8_t, 4> prefix);

template <class Body>
std::expected<std::vector<std::uint8_t>, FrameCodecError> encode_length_prefixed_json_frame(const Body& body) {
    std::string json;
    json.reserve(128);
    if (auto written = json::write(body, json); !written)
        return std::unexpected(FrameCodecError(FrameCodecError::Serialize{written.error()}));
    auto prefix = frame_prefix(json.size());
    if (!prefix) return std::unexpected(prefix.error());
    std::vector<std::uint8_t> frame(frame_prefix_bytes + json.size());
    std::copy(prefix->begin(), prefix->end(), frame.begin());
    std::copy(json.begin(), json.end(), frame.begin() + frame_prefix_bytes);
    return frame;
}

template <class Body>
std::expected<Body, FrameCodecError> decode_length_prefixed_json_frame(std::span<const std::uint8_t> frame) {
    auto body = frame_body(frame);
    if (!body) return std::unexpected(body.error());
    auto value = json::read_text<Body>(*body);
    if (!value) return std::unexpected(FrameCodecError(FrameCodecError::Deserialize{value.error().message()}));
    return std::move(*value);
}

}  // namespace zorv_protocol
