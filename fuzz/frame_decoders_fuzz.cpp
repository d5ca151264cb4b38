// Feeds arbitrary bytes to every frame decoder the client runs on data from
// the network, straight and as held-back payloads. Any crash, leak or
// sanitizer report is a fault; decode errors are expected.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "zorv_protocol/frame_codec.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_protocol/lanes.hpp"
#include "zorv_protocol/reliable_downlink.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace {

using namespace zorv_protocol;

template <class Body>
void decode(std::span<const std::uint8_t> frame) {
    auto value = decode_length_prefixed_json_frame<Body>(frame);
    if (value) (void)json::dump(*value);
    else (void)value.error().message();
}

template <class Body>
void decode_body(std::string_view body) {
    auto straight = json::read_text<Body>(body);
    auto buffered = json::read_text_buffered<Body>(body);
    if (straight) (void)json::dump(*straight);
    if (buffered) (void)json::dump(*buffered);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> frame(data, size);
    decode<ServerLaneBootstrap>(frame);
    decode<ProtocolEnvelope<json::Value>>(frame);
    decode<ReliableDownlinkFrame>(frame);
    decode<UpdateDownlinkFrame>(frame);
    // The same bytes as a body, so the fuzzer need not find matching prefixes.
    std::string_view body(reinterpret_cast<const char*>(data), size);
    decode_body<ServerLaneBootstrap>(body);
    decode_body<ProtocolEnvelope<json::Value>>(body);
    decode_body<ReliableDownlinkFrame>(body);
    decode_body<UpdateDownlinkFrame>(body);
    decode_body<json::Value>(body);
    return 0;
}
