// Whole frames (length prefix and body) as the server sends them.
#pragma once

#include <string>
#include <utility>
#include <string_view>

#include "zorv_protocol/frame_codec.hpp"
#include "zorv_protocol/lanes.hpp"
#include "zorv_protocol/reliable_downlink.hpp"

namespace test_game_server {

// The record as a frame of its compact JSON; empty when it cannot be
// encoded.
template <class Record>
std::string frame_bytes(const Record& record) {
    auto frame = zorv_protocol::encode_length_prefixed_json_frame(record);
    return frame ? std::string(frame->begin(), frame->end()) : std::string();
}

// A reliable message in its envelope, of the protocol's version.
inline zorv_protocol::ReliableDownlinkFrame reliable(zorv_protocol::ServerReliableMessage::Variant message) {
    return zorv_protocol::ReliableDownlinkFrame{zorv_protocol::ProtocolEnvelope<zorv_protocol::ServerReliableMessage>{
        .version = zorv_protocol::protocol_version, .message = {std::move(message)}}};
}

// A frame whose body is these bytes, whatever they are.
inline std::string raw_frame(std::string_view body) {
    const auto prefix = *zorv_protocol::frame_prefix(body.size());
    return std::string(prefix.begin(), prefix.end()) + std::string(body);
}

}  // namespace test_game_server
