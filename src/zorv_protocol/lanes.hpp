// Lane openers, the versioned envelope and the protocol constants.
#pragma once

#include <cstdint>
#include <string_view>

#include "zorv_json/describe.hpp"

namespace zorv_protocol {

// The protocol version this client speaks, written in every envelope.
inline constexpr std::uint16_t protocol_version = 10;
// The client's own version, carried by the sign-in message.
inline constexpr std::string_view client_version = "0.3.2";

// Recordings of protocol 9 and 10 can be played back.
constexpr bool is_supported_protocol_version(std::uint16_t version) { return version == 9 || version == 10; }

enum class ClientStreamLane : std::uint8_t { reliable_uplink, input_uplink };
constexpr auto describe(json::Type<ClientStreamLane>) {
    return json::words("ClientStreamLane", json::word<ClientStreamLane::reliable_uplink>("reliable_uplink"),
                       json::word<ClientStreamLane::input_uplink>("input_uplink"));
}

enum class ServerStreamLane : std::uint8_t { reliable_downlink, update_downlink };
constexpr auto describe(json::Type<ServerStreamLane>) {
    return json::words("ServerStreamLane", json::word<ServerStreamLane::reliable_downlink>("reliable_downlink"),
                       json::word<ServerStreamLane::update_downlink>("update_downlink"));
}

// First frame on each stream the client opens.
struct ClientLaneBootstrap {
    ClientStreamLane lane = ClientStreamLane::reliable_uplink;
    friend bool operator==(const ClientLaneBootstrap&, const ClientLaneBootstrap&) = default;
};
constexpr auto describe(json::Type<ClientLaneBootstrap>) {
    return json::record("ClientLaneBootstrap", json::field("lane", &ClientLaneBootstrap::lane));
}

// First frame on each stream the server opens.
struct ServerLaneBootstrap {
    ServerStreamLane lane = ServerStreamLane::reliable_downlink;
    friend bool operator==(const ServerLaneBootstrap&, const ServerLaneBootstrap&) = default;
};
constexpr auto describe(json::Type<ServerLaneBootstrap>) {
    return json::record("ServerLaneBootstrap", json::field("lane", &ServerLaneBootstrap::lane));
}

// The versioned wrapper of every message on the reliable lanes and the input
// lane. A received version is kept as it came; nothing compares it.
template <class T>
struct ProtocolEnvelope {
    std::uint16_t version = protocol_version;
    T message{};
    friend bool operator==(const ProtocolEnvelope&, const ProtocolEnvelope&) = default;
};
template <class T>
constexpr auto describe(json::Type<ProtocolEnvelope<T>>) {
    return json::record("ProtocolEnvelope", json::field("version", &ProtocolEnvelope<T>::version),
                        json::field("message", &ProtocolEnvelope<T>::message));
}

}  // namespace zorv_protocol
