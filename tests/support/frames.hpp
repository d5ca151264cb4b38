// Frames as the lanes carry them, written out by hand: the body's length as
// four big-endian bytes, then the body. Built without the frame codec, so
// tests of the codec and of the readers compare against an independent
// picture, and can frame bodies no record would produce.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorv_client::testing {

inline std::string framed(std::string_view body) {
    std::string frame;
    for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((body.size() >> shift) & 0xff);
    frame += body;
    return frame;
}

inline std::vector<std::uint8_t> framed_bytes(std::string_view body) {
    const std::string frame = framed(body);
    return {frame.begin(), frame.end()};
}

}  // namespace zorv_client::testing
