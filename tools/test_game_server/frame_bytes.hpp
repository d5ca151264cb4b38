// Whole frames (length prefix and body) as the server sends them.
#pragma once

#include <string>
#include <string_view>

#include "zorv_protocol/frame_codec.hpp"

namespace test_game_server {

// The record as a frame of its compact JSON; empty when it cannot be
// encoded.
template <class Record>
std::string frame_bytes(const Record& record) {
    auto frame = zorv_protocol::encode_length_prefixed_json_frame(record);
    return frame ? std::string(frame->begin(), frame->end()) : std::string();
}

// A frame whose body is these bytes, whatever they are.
inline std::string raw_frame(std::string_view body) {
    const auto prefix = *zorv_protocol::frame_prefix(body.size());
    return std::string(prefix.begin(), prefix.end()) + std::string(body);
}

}  // namespace test_game_server
