// Scripts an account window through its frame observer: each step waits for
// a frame of its stage and then queues its events, which the window reads
// on its next pass. Every frame is recorded; a run that goes on far too
// long is asked to quit.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sdl_script.hpp"
#include "zorv_client/gates/gate_services.hpp"

namespace zorv_client::testing {

struct SeenFrame {
    std::string stage;
    bool shown = false;
    canvas::Size window_size;
    friend bool operator==(const SeenFrame&, const SeenFrame&) = default;
};

class WindowScript {
public:
    // At the first frame of `stage` (after the earlier steps ran), `action`.
    WindowScript& at(std::string stage, std::function<void()> action) {
        steps_.emplace_back(std::move(stage), std::move(action));
        return *this;
    }

    std::function<void(const gates::WindowFrame&)> observer() {
        return [this](const gates::WindowFrame& frame) {
            frames.push_back({std::string(frame.stage), frame.window_shown, frame.window.window_size()});
            if (next_ < steps_.size() && steps_[next_].first == frame.stage) steps_[next_++].second();
            if (frames.size() == give_up_after) push_quit();
        };
    }

    // Stages in the order entered, each once per entry.
    std::vector<std::string> stages() const {
        std::vector<std::string> order;
        for (const auto& f : frames) {
            if (order.empty() || order.back() != f.stage) order.push_back(f.stage);
        }
        return order;
    }
    bool all_steps_ran() const { return next_ == steps_.size(); }

    std::vector<SeenFrame> frames;

private:
    static constexpr std::size_t give_up_after = 4000;
    std::vector<std::pair<std::string, std::function<void()>>> steps_;
    std::size_t next_ = 0;
};

}  // namespace zorv_client::testing
