// One uplink lane's bytes as whole frames (a 4-byte big-endian length, then
// that many bytes of body). A length past the protocol's frame limit is
// refused as soon as its prefix has arrived, so that a lane never keeps more
// than one frame of at most the limit and what arrived with it; the room a
// large frame took is given back once it has been handed out.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace test_game_server {

// A frame whose announced length is past the protocol's limit.
struct FrameTooLarge {
    std::uint32_t announced = 0;
    std::string message() const;
};

class UplinkFrames {
public:
    // Keeps the bytes that arrived after those before.
    void append(std::string_view bytes);

    // The next whole frame, prefix included, valid until the next call of
    // either function; none while it has not wholly arrived (the frames
    // handed out before are then let go). The error as
    // long as the next frame's prefix announces a length past the limit.
    std::expected<std::optional<std::span<const std::uint8_t>>, FrameTooLarge> next();

    // The bytes kept of frames not handed out yet: once next() has handed
    // out every whole one, those of the frame still arriving.
    std::size_t held() const { return buffer_.size() - start_; }

private:
    void compact();

    std::string buffer_;
    // Where the next frame starts in the buffer: the frames before it have
    // been handed out.
    std::size_t start_ = 0;
};

}  // namespace test_game_server
