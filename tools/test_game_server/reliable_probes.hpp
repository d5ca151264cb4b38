// The reliable lane's probes of --reliable-probes: every half second after
// the spawn a notice, a chat line and a rejection, each carrying the text
// "probe-N-sent-at-T", N counting the rounds and T the server's steady clock
// (CLOCK_MONOTONIC, shared with every process of the machine) in
// nanoseconds when it was queued. The client's lines for them (the notice's
// detail, the chat's message id, the rejection's reason code) carry the
// text back, so that a test that reads them as they come sees how long
// each took to be shown.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "zorv_protocol/reliable_downlink.hpp"

namespace test_game_server {

inline constexpr std::chrono::milliseconds reliable_probe_interval{500};

// The text of round `n` sent at `sent_at_ns`.
inline std::string probe_text(std::uint64_t n, std::uint64_t sent_at_ns) {
    return "probe-" + std::to_string(n) + "-sent-at-" + std::to_string(sent_at_ns);
}

// The three messages of round `n` of a session, sent at `sent_at_ns`.
std::vector<zorv_protocol::ServerReliableMessage> probe_round(std::uint64_t n, std::uint64_t sent_at_ns,
                                                              const std::string& session_id);

}  // namespace test_game_server
