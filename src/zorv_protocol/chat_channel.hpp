// The chat channel, written in the client's chat request and read in the
// server's chat lines.
#pragma once

#include <cstdint>

#include "zorv_json/describe.hpp"

namespace zorv_protocol {

enum class ChatChannel : std::uint8_t { global, team };
constexpr auto describe(json::Type<ChatChannel>) {
    return json::words("ChatChannel", json::word<ChatChannel::global>("global"), json::word<ChatChannel::team>("team"));
}

}  // namespace zorv_protocol
