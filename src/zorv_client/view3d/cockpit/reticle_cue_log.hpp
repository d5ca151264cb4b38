// The reticle cue log: an opt-in text file with one key=value line per
// change of the gunsight's lead cue. Switched on once per run by
// ZORV_RETICLE_CUE_LOG (trimmed "1", or "on", "yes", "true" in any case);
// the file is ZORV_RETICLE_CUE_LOG_PATH or "working/logs/reticle-cue.log",
// its folders created, opened for appending. When it cannot be opened the
// log stays off without a message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/view3d/cockpit/lead_assist.hpp"

namespace zorv_client::view3d {

inline constexpr std::string_view default_reticle_cue_log_path = "working/logs/reticle-cue.log";

class ReticleCueLog {
public:
    // The switches are read from `env` on first use.
    explicit ReticleCueLog(Environment env = Environment::process()) : env_(std::move(env)) {}
    // Opens the file on the first call (when switched on) and never again;
    // whether the log is open.
    bool ensure_open();
    // Writes the whole text under the lock; false on a write error or when
    // the log is not open.
    bool write_str(std::string_view text);

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    Environment env_;
    bool tried_ = false;
    std::unique_ptr<std::FILE, Closer> file_;
    std::unique_ptr<std::mutex> lock_ = std::make_unique<std::mutex>();
};

// What one frame's cue says, for its log line.
struct ReticleCueLogEntry {
    std::uint32_t tick = 0;
    ReticleCue cue = ReticleCue::None;
    const std::string* target_id = nullptr;  // the chosen target, if any
    std::optional<float> range_mm;
    std::optional<std::pair<std::int32_t, std::int32_t>> pip;  // Exact and Edge only
    std::pair<std::int32_t, std::int32_t> primary{};
    ScreenEdge edge = ScreenEdge::None;
    bool behind_camera = false;  // reason=projection rather than no_solution
};

// "tick=N mode=lead cue=... target=... range_m=... pip=... primary=(x,y)
// edge=...[ reason=...]" and a line feed.
std::string reticle_cue_log_line(const ReticleCueLogEntry& entry);

// Whether the entry differs from the last logged line or 60 ticks passed.
bool reticle_cue_log_due(const LeadAssistState& state, const ReticleCueLogEntry& entry);

// Writes the line when due and the log is open; after a complete line the
// throttle of the state follows it.
void log_reticle_cue(ReticleCueLog& log, LeadAssistState& state, const ReticleCueLogEntry& entry);

}  // namespace zorv_client::view3d
