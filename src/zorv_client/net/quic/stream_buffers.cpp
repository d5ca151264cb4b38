/*
 * Keeps outgoing bytes in blocks addressed by stream offset, and hands received bytes out in
 * arrival order.
 */
#include "zorv_client/net/quic/stream_buffers.hpp"

#include <algorithm>
#include <cstddef>

namespace zorv_client::net {

void OutgoingStream::push(std::span<const std::uint8_t> bytes) {
    blocks.emplace_back(bytes.begin(), bytes.end());
    queued += bytes.size();
}

void OutgoingStream::acknowledge(std::uint64_t acked_end) {
    // With blocks of 100 and 50 bytes from offset 0, an acked_end of 120 drops the first and keeps
    // the second, which ends at 150.
    while (!blocks.empty() && blocks_offset + blocks.front().size() <= acked_end) {
        blocks_offset += blocks.front().size();
        blocks.pop_front();
    }
}

std::span<std::uint8_t> OutgoingStream::unsent() {
    std::uint64_t at = blocks_offset;
    for (auto& block : blocks) {
        if (sent < at + block.size()) {
            // Needs sent >= blocks_offset, or the subtraction wraps. With the same blocks and sent
            // at 120, skip is 20 and 30 bytes remain.
            const std::size_t skip = static_cast<std::size_t>(sent - at);
            return std::span(block).subspan(skip);
        }
        at += block.size();
    }
    return {};
}

std::size_t IncomingStream::take(std::span<std::uint8_t> into) {
    const std::size_t n = std::min(into.size(), bytes.size());
    std::copy_n(bytes.begin(), n, into.begin());
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

}  // namespace zorv_client::net
