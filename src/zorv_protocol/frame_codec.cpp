/*
 * Builds and checks the length prefix that the frame templates in the header put around JSON text.
 * Encoding turns a body's size into four bytes, and decoding reads them back and hands out the
 * body only when the sizes agree. Failures travel as FrameCodecError values, which message() turns
 * into text.
 */
#include "zorv_protocol/frame_codec.hpp"

namespace zorv_protocol {

// The visitor needs an overload for each alternative; a new error kind without one does not
// compile.
std::string FrameCodecError::message() const {
    struct Format {
        std::string operator()(const PayloadTooLarge& e) const {
            return "frame payload length " + std::to_string(e.length) + " does not fit into u32";
        }
        std::string operator()(const LengthMismatch& e) const {
            return "frame payload expected " + std::to_string(e.expected) + " bytes but only " +
                   std::to_string(e.provided) + " were provided";
        }
        std::string operator()(const Serialize& e) const { return "failed to serialize framed payload: " + e.text; }
        std::string operator()(const Deserialize& e) const { return "failed to deserialize framed payload: " + e.text; }
    };
    return std::visit(Format{}, value);
}

std::expected<std::array<std::uint8_t, 4>, FrameCodecError> frame_prefix(std::uint64_t length) {
    if (length > UINT32_MAX) return std::unexpected(FrameCodecError(FrameCodecError::PayloadTooLarge{length}));
    // Highest byte first: a length of 300 gives 0, 0, 1, 44.
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                       static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

std::uint32_t announced_length(std::span<const std::uint8_t, 4> prefix) {
    // Widening before the shift keeps the arithmetic unsigned; a bare byte would be promoted to
    // signed int.
    return (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) | (std::uint32_t{prefix[2]} << 8) |
           std::uint32_t{prefix[3]};
}

std::expected<std::string_view, FrameCodecError> frame_body(std::span<const std::uint8_t> frame) {
    // Must come first, because first<4>() requires at least four bytes.
    if (frame.size() < frame_prefix_bytes)
        return std::unexpected(FrameCodecError(FrameCodecError::LengthMismatch{frame_prefix_bytes, frame.size()}));
    std::uint64_t length = announced_length(frame.first<4>());
    std::uint64_t provided = frame.size() - frame_prefix_bytes;
    // Trailing bytes are refused just like missing ones. An empty body with length 0 passes.
    if (provided != length) return std::unexpected(FrameCodecError(FrameCodecError::LengthMismatch{length, provided}));
    // The view borrows the frame's bytes, so the frame must outlive it.
    return std::string_view(reinterpret_cast<const char*>(frame.data()) + frame_prefix_bytes, provided);
}

}  // namespace zorv_protocol
