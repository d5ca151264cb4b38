// The bytes of one connection's streams while they wait: ours until the
// peer acknowledges them, the peer's until the session reads them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorv_client::net {

// Bytes written on one of our streams. The transport refers to them until
// the peer acknowledges them, so each write keeps its own stable block.
struct OutgoingStream {
    std::deque<std::vector<std::uint8_t>> blocks;
    std::uint64_t blocks_offset = 0;  // stream offset of blocks.front()
    std::uint64_t queued = 0;         // end offset of everything written
    std::uint64_t sent = 0;           // end offset handed to the transport

    void push(std::span<const std::uint8_t> bytes);
    // Drops every block the peer has acknowledged in full.
    void acknowledge(std::uint64_t acked_end);
    // The unsent bytes of the block holding offset `sent`; empty when
    // everything is sent.
    std::span<std::uint8_t> unsent();
};

// Bytes received on one of the peer's streams, not yet read.
struct IncomingStream {
    std::deque<std::uint8_t> bytes;
    bool finished = false;
    std::optional<std::string> failure;

    // Moves up to `into.size()` bytes into `into`; the count moved.
    std::size_t take(std::span<std::uint8_t> into);
};

}  // namespace zorv_client::net
