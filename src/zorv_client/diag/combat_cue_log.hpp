// The combat cue log ("combat_cue" lines, switched on by
// ZORV_COMBAT_CUE_LOG): one line per combat sound cue that a frame hands to
// the audio (an explosion, a hit, a crash, ...), with the client state's
// tick, so that a run shows what the player heard and how often.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "zorv_client/diag/log_file.hpp"
#include "zorv_client/state/weapons/combat_feedback.hpp"

namespace zorv_client {

inline constexpr LogFileSpec combat_cue_log_spec{"combat_cue_log", "ZORV_COMBAT_CUE_LOG", "ZORV_COMBAT_CUE_LOG_PATH",
                                                 "combat-cue.log"};

// The cue kind's word in the log: "bomb_explosion", "hit", ...
std::string_view combat_cue_word(state::CombatFeedbackCueKind kind);

class CombatCueLog {
public:
    explicit CombatCueLog(LogFile file) : file_(std::move(file)) {}

    // "combat_cue t=<seconds> tick=<tick> kind=<word> value=<value>" for each
    // cue, in order, at most trace_lines_per_kind_per_second a second (the
    // server's events set the cues off); a second's cues left out are
    // summed up in a "log_lines_left_out" line before the next line.
    void observe_cues(std::span<const state::CombatFeedbackCue> cues, std::uint32_t tick, MonoInstant now,
                      std::ostream& err);

    const LogFile& file() const { return file_; }

private:
    LogFile file_;
    LineRate rate_{trace_lines_per_kind_per_second};
};

std::optional<CombatCueLog> combat_cue_log_from_env(const Environment& env, MonoInstant now, std::ostream& err);

}  // namespace zorv_client
