/*
 * Writes the timing samples of one pass as text lines, each joined with figures that belong to the
 * whole pass. A sample must get past the rate limit before its line is built in the file's shared
 * buffer and written. The log object exists only when its file could be set up from the
 * environment.
 */
#include "zorv_client/diag/net_timing_log.hpp"

namespace zorv_client {

void NetTimingLog::observe_render_frame_ticks(std::span<const NetTimingTickSample> samples,
                                              nanoseconds render_frame_delta, const FrameNetworkStats& stats,
                                              nanoseconds network_time, std::ostream& err) {
    for (const NetTimingTickSample& s : samples) {
        // Checked again for each sample, because the write for the one before may have failed.
        if (file_.write_failed()) return;
        // The samples' own instants: time since the sampler's origin.
        if (!file_.admit(rate_, "net_timing_tick", LogInstant(s.since_origin), err)) continue;
        std::string& line = file_.scratch();
        // The assignment clears the previous line from the shared buffer; the builder then appends
        // its fields after the record name.
        line = "net_timing_tick";
        // The time since the sampler's origin serves both as t and as the clock of the rate limit.
        // The main drain gap is written under two keys, main_drain_gap_ms and wall_gap_ms, so the
        // two agree on every line.
        LineBuilder(line)
            .uint("network_receive_unix_ms", s.network_receive_unix_ms)
            .uint("main_drain_unix_ms", s.main_drain_unix_ms)
            .seconds("t", s.since_origin)
            .uint("server_tick", s.server_tick)
            .sint("tick_gap", s.tick_gap)
            .ms("network_receive_gap_ms", s.network_receive_gap)
            .ms("main_drain_gap_ms", s.main_drain_gap)
            .ms("main_drain_delay_ms", s.main_drain_delay)
            .ms("wall_gap_ms", s.main_drain_gap)
            .ms("render_frame_delta_ms", render_frame_delta)
            .ms("network_ms", network_time)
            .uint("update_frames_drained", stats.update_frames)
            .uint("tick_frames_drained", stats.tick_frames)
            .uint("snapshot_frames_drained", stats.snapshot_frames)
            .uint("reliable_frames_drained", stats.reliable_frames)
            .uint("frame_update_index", s.frame_update_index)
            .flag("full_aircraft_state", s.full_aircraft_state)
            .uint("aircraft", s.aircraft)
            .uint("authoritative_events", s.authoritative_events)
            .uint("identity_signals", s.identity_signals)
            .uint("lifecycle_signals", s.lifecycle_signals)
            .uint("combat_signals", s.combat_signals);
        file_.write_line(line, err);
    }
}

std::optional<NetTimingLog> net_timing_log_from_env(const Environment& env, MonoInstant now, std::ostream& err) {
    auto file = LogFile::from_env(net_timing_log_spec, env, now, err);
    // No file gives no log, so a caller has one optional to test.
    if (!file) return std::nullopt;
    return NetTimingLog(std::move(*file));
}

}  // namespace zorv_client
