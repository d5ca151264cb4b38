// A test peer of the test game server: a flood of connection attempts that
// answer every Retry and go no further. Each attempt is a real QUIC client
// connection from a socket of its own on 127.0.0.1: it sends its Initial,
// answers a Retry with the Initial that carries the Retry's token, and then
// is dropped, never sending its handshake flight; an attempt the server
// answers with its handshake at once is dropped the same way. So every
// attempt holds one of the server's handshakes until the server lets it go,
// and none is ever refused for a forged address. The attempts are started
// at a steady rate on a thread of their own from construction on, whether
// the server listens yet or not, until the flood is destroyed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace test_game_server {

class RetryAnsweringFlood {
public:
    // Attempts at 127.0.0.1:`port`, `per_second` of them each second.
    RetryAnsweringFlood(std::uint16_t port, int per_second);
    ~RetryAnsweringFlood();
    RetryAnsweringFlood(const RetryAnsweringFlood&) = delete;
    RetryAnsweringFlood& operator=(const RetryAnsweringFlood&) = delete;

    // Initials sent, first ones and those answering a Retry.
    std::size_t attempts() const { return attempts_.load(); }
    std::size_t retries_answered() const { return retries_answered_.load(); }
    // Attempts the server answered with its handshake.
    std::size_t handshakes_begun() const { return handshakes_begun_.load(); }

private:
    void run(std::stop_token stop, std::uint16_t port, int per_second);

    std::atomic<std::size_t> attempts_{0};
    std::atomic<std::size_t> retries_answered_{0};
    std::atomic<std::size_t> handshakes_begun_{0};
    std::jthread thread_;
};

}  // namespace test_game_server
