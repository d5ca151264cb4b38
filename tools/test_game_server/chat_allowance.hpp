// How many of a client's chat lines the server relays: a burst of lines at
// once, then one for every interval that passes. A line past the allowance
// is refused and takes nothing from it, so that a client that floods gets
// lines through again at the allowance's rate once it slows down.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace test_game_server {

class ChatAllowance {
public:
    using Clock = std::chrono::steady_clock;

    // Lines relayed at once, from a client that has been quiet.
    static constexpr std::int64_t burst = 10;
    // One more line for each interval: two a second.
    static constexpr Clock::duration interval = std::chrono::milliseconds(500);

    // Whether a line sent at `now` is relayed; it takes its share of the
    // allowance when it is.
    bool take(Clock::time_point now) {
        // The instant at which the allowance would be whole again.
        const Clock::time_point whole = std::max(whole_at_, now);
        if (whole - now > (burst - 1) * interval) return false;
        whole_at_ = whole + interval;
        return true;
    }

private:
    Clock::time_point whole_at_{};
};

}  // namespace test_game_server
