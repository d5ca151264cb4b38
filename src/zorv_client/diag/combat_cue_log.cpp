/*
 * Logs combat sound cues to a file that the environment switches on. The factory opens the file
 * and hands it to the log, which keeps it together with its rate limit. Each cue then passes the
 * failure test and the rate limit before its line is built in the file's scratch string and
 * written.
 */
#include "zorv_client/diag/combat_cue_log.hpp"

namespace zorv_client {

std::string_view combat_cue_word(state::CombatFeedbackCueKind kind) {
    using K = state::CombatFeedbackCueKind;
    switch (kind) {
        case K::GroundContact: return "ground_contact";
        case K::BombLoaded: return "bomb_loaded";
        case K::BombExplosion: return "bomb_explosion";
        case K::StructuralCollision: return "structural_collision";
        case K::Hit: return "hit";
        case K::KillScored: return "kill_scored";
        case K::OwnAircraftKilled: return "own_aircraft_killed";
        case K::OwnAircraftCrashed: return "own_aircraft_crashed";
        case K::AircraftCrashed: return "aircraft_crashed";
        case K::BombRelease: return "bomb_release";
        case K::BombImpact: return "bomb_impact";
    }
    return "unknown";
}

void CombatCueLog::observe_cues(std::span<const state::CombatFeedbackCue> cues, std::uint32_t tick, MonoInstant now,
                                std::ostream& err) {
    for (const state::CombatFeedbackCue& cue : cues) {
        // Tested per cue, since a write for an earlier cue of the same batch can fail; the rest of
        // the batch is then dropped.
        if (file_.write_failed()) return;
        // Goes on to the next cue instead of returning, so that each further cue is also put to
        // `admit`.
        if (!file_.admit(rate_, "combat_cue", now, err)) continue;
        std::string& line = file_.scratch();
        line = "combat_cue";
        // Time counts from the file's opening: opened at 10 s and observed at 12.5 s gives 2.5 s.
        // Cues of one batch share `t` and `tick`.
        LineBuilder(line)
            .seconds("t", now - file_.opened_at())
            .uint("tick", tick)
            .text("kind", combat_cue_word(cue.kind))
            .uint("value", cue.value);
        file_.write_line(line, err);
    }
}

std::optional<CombatCueLog> combat_cue_log_from_env(const Environment& env, MonoInstant now, std::ostream& err) {
    auto file = LogFile::from_env(combat_cue_log_spec, env, now, err);
    if (!file) return std::nullopt;
    return CombatCueLog(std::move(*file));
}

}  // namespace zorv_client
