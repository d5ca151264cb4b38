#include "uplink_frames.hpp"

#include "zorv_protocol/frame_codec.hpp"

namespace test_game_server {

namespace proto = zorv_protocol;

std::string FrameTooLarge::message() const {
    return "uplink frame length " + std::to_string(announced) + " exceeds the limit of " +
           std::to_string(proto::max_frame_body_bytes) + " bytes";
}

namespace {

// A lane of small frames keeps its buffer; one that held a large frame gives
// its room back.
constexpr std::size_t kept_capacity = 64 * 1024;

}  // namespace

void UplinkFrames::append(std::string_view bytes) {
    compact();
    buffer_.append(bytes);
}

// Only the part of a frame still arriving is kept, at the front.
void UplinkFrames::compact() {
    buffer_.erase(0, start_);
    start_ = 0;
    if (buffer_.capacity() > kept_capacity && buffer_.size() <= kept_capacity) buffer_.shrink_to_fit();
}

std::expected<std::optional<std::span<const std::uint8_t>>, FrameTooLarge> UplinkFrames::next() {
    const std::size_t waiting = buffer_.size() - start_;
    if (waiting < proto::frame_prefix_bytes) {
        compact();
        return std::nullopt;
    }
    const auto* at = reinterpret_cast<const std::uint8_t*>(buffer_.data()) + start_;
    const std::uint32_t length = proto::announced_length(std::span<const std::uint8_t, 4>(at, 4));
    if (length > proto::max_frame_body_bytes) return std::unexpected(FrameTooLarge{length});
    const std::size_t size = proto::frame_prefix_bytes + length;
    if (waiting < size) {
        compact();
        return std::nullopt;
    }
    start_ += size;
    return std::span(at, size);
}

}  // namespace test_game_server
