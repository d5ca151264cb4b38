// The error type of the whole network runtime: everything that can fail
// from starting the network thread to the last frame written on its lanes.
// Failures on the network thread reach the frame loop as the text of a
// fatal event, which is exactly `message()`.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "zorv_protocol/frame_codec.hpp"

namespace zorv_client::net {

class ClientNetworkError {
public:
    // "failed to read server certificate at {path}: {error}".
    struct ReadCertificate {
        std::filesystem::path path;
        std::string error;
    };
    // "failed to spawn client network thread: {error}".
    struct SpawnThread {
        std::string error;
    };
    // "failed to join client network thread".
    struct JoinThread {};
    // "client event channel closed unexpectedly".
    struct EventChannelClosed {};
    // "client command channel closed unexpectedly".
    struct CommandChannelClosed {};
    // "failed to bind client endpoint: {error}".
    struct BindEndpoint {
        std::string error;
    };
    // "failed to configure QUIC client: {text}".
    struct QuicConfiguration {
        std::string text;
    };
    // "failed to begin QUIC connection: {error}".
    struct BeginConnection {
        std::string error;
    };
    // "QUIC connection failed: {error}".
    struct Connection {
        std::string error;
    };
    // "failed to read framed downlink: {error}".
    struct ReadDownlink {
        std::string error;
    };
    // "failed to write framed uplink: {error}".
    struct WriteUplink {
        std::string error;
    };
    // The codec's own text, unchanged.
    struct Frame {
        zorv_protocol::FrameCodecError error;
    };
    using Variant = std::variant<ReadCertificate, SpawnThread, JoinThread, EventChannelClosed, CommandChannelClosed,
                                 BindEndpoint, QuicConfiguration, BeginConnection, Connection, ReadDownlink,
                                 WriteUplink, Frame>;

    ClientNetworkError(Variant v) : value(std::move(v)) {}

    std::string message() const;

    Variant value;
};

}  // namespace zorv_client::net
