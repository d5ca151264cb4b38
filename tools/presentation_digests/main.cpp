// Plays a session through the client state and prints a digest of what the
// presentation made of it at every step: the update reports of the frames
// applied, the presented remote aircraft (every field), their trails, the
// trace report (following an aircraft chosen automatically), the local
// projectiles and smoke puffs, and the lengths of the remote queues. Two
// builds that print the same lines presented the same. Two sessions:
//   presentation_digests replay [--replay MANIFEST] [--bundle-root DIR] [--frames N]
//     a replay bundle (by default the demo) at a fixed frame time of 1/60 s;
//   presentation_digests drawn SEED STEPS
//     a session drawn from SEED: full states that rename aircraft without a
//     member, two members flying one aircraft, movement updates of some of
//     the aircraft with every field drawn, and frames of drawn lengths
//     under drawn presentation settings.
// Each step prints "frame=<n> tick=<t> presented=<count> digest=<16 hex
// digits>" (a replay) or "step=<n> tick=<t> digest=..." (a drawn session),
// and the last line "all=<16 hex digits>" folds in every step.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/demo_frame_digests/fnv1a.hpp"
#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/replay/playback.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace {

namespace fs = std::filesystem;
using zorv_client::state::ClientState;
using zorv_client::state::RemoteAircraftPresentationConfig;
using zorv_client::presentation::PresentationUpdateReport;
using zorv_client::presentation::RemotePresentationTraceReport;
using namespace zorv_protocol;

// 1/60 s rounded up to a whole nanosecond: 60 frames make 1'000'000'020 ns, 20 ns over a second.
constexpr std::chrono::nanoseconds kFrame{16'666'667};

// Returns the exit code 1, so callers can write return fail(...). The precision in %.*s bounds the
// print by the view's length, since a string_view need not end in a NUL.
int fail(std::string_view message) {
    std::fprintf(stderr, "presentation_digests: %.*s\n", static_cast<int>(message.size()), message.data());
    return 1;
}

// Folds values in: numbers by their bytes, texts with their length, records
// by their JSON dump of every field.
struct Digest {
    // The running hash depends on order: moving a call in the functions below changes the digests
    // even when the values stay equal, so builds compare only when they fold the same fields in
    // the same order.
    demo_frame_digests::Fnv1a hash;

    template <class T>
    void number(const T& value) {
        // Hashes the object's bytes, so the type's width counts as well as its value: 1 as 32 bits
        // and 1 as 64 bits digest differently. Meant for plain numbers, flags and enums; the
        // padding of a struct would bring in bytes that are not part of its value.
        hash.add(&value, sizeof value);
    }
    void text(std::string_view value) {
        // The length goes first so that neighbouring texts can't run together: "ab" then "c"
        // differs from "a" then "bc".
        number(value.size());
        hash.add(value.data(), value.size());
    }
    template <class T>
    void record(const T& value) {
        // Going through JSON keeps padding and memory layout out of the digest.
        text(json::dump(value));
    }
    template <class T>
    void optional(const std::optional<T>& value) {
        // The presence flag goes first, so an absent value and a present 0 differ.
        number(value.has_value());
        if (value) number(*value);
    }
};

// Folds in one side of a local correction; add_report calls it for the previous sample and then
// the current one. The comma operator runs the calls from left to right, so the order is fixed.
void add_correction_sample(Digest& d, const zorv_client::presentation::LocalCorrectionSample& s) {
    d.number(s.is_spawned), d.number(s.fatal), d.number(s.crashed), d.number(s.height_above_ground_mm);
    d.number(s.ground_contact_probe_mask), d.number(s.ignition_on), d.number(s.engine_spool_power_milli);
    d.record(s.controls), d.record(s.position), d.record(s.linear_velocity), d.record(s.angular_velocity);
    d.record(s.attitude), d.record(s.orientation_basis);
}

// Folds in one update report, which may come from a tick, a snapshot, a movement update or the
// replay's playback. Optional parts put in a presence flag before their contents.
void add_report(Digest& d, const PresentationUpdateReport& r) {
    // The braced list deduces a single element type, so a counter whose type differs from the
    // others' stops the build here instead of being converted silently.
    for (const std::uint32_t n :
         {r.server_tick, r.movement_aircraft_in_frame, r.client_aircraft_state_count, r.histories, r.remote_histories,
          r.inserted_samples, r.dropped_stale_samples, r.expired_histories, r.movement_omitted_aircraft_retained,
          r.history_retained_due_to_lod_omission, r.histories_expired_lifecycle_removed,
          r.histories_expired_session_reset, r.histories_expired_stale_timeout, r.histories_expired_id_reused,
          r.histories_expired_full_replacement, r.history_removed_lifecycle, r.history_removed_session_reset,
          r.history_removed_spawn_epoch_change, r.history_removed_stale_timeout, r.history_removed_unknown})
        d.number(n);
    d.number(r.full_aircraft_state);
    // Doubles are hashed by their bits: a difference in the last place shows, and 0.0 differs from
    // -0.0.
    for (const double ms : {r.time_since_last_sample_p50_ms, r.time_since_last_sample_p95_ms, r.time_since_last_sample_p99_ms})
        d.number(ms);
    d.number(r.local_aircraft.has_value());
    if (r.local_aircraft) d.text(*r.local_aircraft);
    d.number(r.local_correction.has_value());
    if (const auto& c = r.local_correction) {
        d.text(c->aircraft_id);
        d.number(c->previous_tick), d.number(c->current_tick), d.number(c->tick_gap), d.number(c->raw_step_mm);
        d.number(c->dead_reckon_error_mm), d.number(c->velocity_delta_mmps), d.number(c->attitude_delta_mdeg);
        d.number(c->orientation_basis_delta_mdeg), d.number(c->previous_basis_present);
        d.number(c->current_basis_present), d.number(c->semantic_reset);
        add_correction_sample(d, c->previous);
        add_correction_sample(d, c->current);
    }
    for (const auto& delay : r.delay_reports) {
        for (const std::uint32_t n : {delay.delay_ms, delay.delay_ticks, delay.target_tick, delay.remote, delay.ready,
                                      delay.underrun, delay.overrun, delay.sparse})
            d.number(n);
    }
    for (const auto& t : r.tier_reports) {
        for (const std::uint32_t n : {t.delay_remote, t.delay_ready, t.interpolating, t.extrapolated_frames,
                                      t.held_frames, t.stale_hidden})
            d.number(n);
        d.number(t.observed_interval_p50_ms), d.number(t.observed_interval_p95_ms);
        d.number(t.correction_magnitude_max_mm), d.number(t.tier);
    }
}

// Without a trace only the flag 0 is folded in, which still sets the frame apart from one that has
// a trace.
void add_trace(Digest& d, const std::optional<RemotePresentationTraceReport>& t) {
    d.number(t.has_value());
    if (!t) return;
    d.text(t->aircraft_id);
    d.number(t->latest_tick), d.number(t->history_len), d.number(t->tier), d.number(t->global_delay_ms);
    d.number(t->raw_delay_ticks), d.number(t->mode);
    d.optional(t->oldest_sample_tick), d.optional(t->newest_sample_tick), d.optional(t->observed_interval_ticks);
    d.optional(t->presented_delay_ticks), d.optional(t->desired_target_tick), d.optional(t->target_tick);
    d.optional(t->semantic_reset_age_ticks);
    // Position and attitude are records, so their flag is written by hand: optional() would hash
    // their raw bytes instead of their JSON.
    d.number(t->position.has_value());
    if (t->position) d.record(*t->position);
    d.number(t->attitude.has_value());
    if (t->attitude) d.record(*t->attitude);
}

// What the frame's remote presentation left in the state.
void add_presented(Digest& d, const ClientState& state) {
    for (const auto& [id, record] : state.remote_presented_aircraft) d.text(id), d.record(record);
    for (const auto& [id, trail] : state.presented_trails) {
        d.text(id);
        for (const FixedVec3& p : trail) d.record(p);
    }
    // Projectiles count by owner and position, and the puffs below by position; a change in their
    // other fields doesn't reach the digest.
    for (const auto& p : state.local_projectiles) {
        d.number(p.owner_aircraft_id.has_value());
        if (p.owner_aircraft_id) d.text(*p.owner_aircraft_id);
        d.record(p.position);
    }
    for (const auto& puff : state.smoke_puffs) d.record(puff.position);
    // Of the two queues just the lengths are folded in, so different contents of equal length look
    // the same at this step.
    d.number(state.pending_remote_projectile_spawns.size());
    d.number(state.pending_remote_presentation_events.size());
}

// The cast matches %llx whatever type the platform uses for 64-bit integers; the zero padding
// keeps 16 digits.
void print_all(const Digest& all) { std::printf("all=%016llx\n", static_cast<unsigned long long>(all.hash.value)); }

// Loads the render assets and the bundle, then for each frame advances the playback, updates the
// remote presentation and digests both. The order matters: the presentation has to see the updates
// that playback applied for the same frame.
int play_replay(const fs::path& manifest, const fs::path& bundle_root, long frames) {
    namespace replay = zorv_client::replay;
    const zorv_assets::AssetBundleLocator locator(bundle_root);
    auto assets = zorv_client::assets::load_render_assets(locator, nullptr);
    if (!assets) return fail(assets.error().message());
    auto bundle = replay::LoadedReplayBundle::load(manifest, locator);
    if (!bundle) return fail(bundle.error().message());
    // The bundle is moved into the playback and must not be read after this line.
    replay::ReplayPlayback playback(std::move(*bundle), false, replay::kMaxReplayPassWork, replay::standing_clock);
    ClientState state("viewer", "demo", bundle_root);
    state.set_presentation_trace_target({zorv_client::presentation::PresentationTraceTarget::Auto{}});
    Digest all;
    // The reports of activation belong to no frame, so they go straight into the total; with
    // --frames 0 the last line covers them alone.
    for (const PresentationUpdateReport& r : playback.activate(state)) add_report(all, r);
    const RemoteAircraftPresentationConfig config;
    state.set_remote_aircraft_presentation_config(config);
    for (long frame = 0; frame < frames; ++frame) {
        Digest d;
        for (const PresentationUpdateReport& r : playback.advance_for_frame(kFrame, state, *assets).reports)
            add_report(d, r);
        add_trace(d, state.update_remote_visual_aircraft_for_render(kFrame, config));
        add_presented(d, state);
        std::printf("frame=%ld tick=%u presented=%zu digest=%016llx\n", frame, state.tick,
                    state.remote_presented_aircraft.size(), static_cast<unsigned long long>(d.hash.value));
        // The total takes each frame's finished hash, not its data again, so the first differing
        // frame line shows where two runs part.
        all.number(d.hash.value);
    }
    print_all(all);
    return 0;
}

// A 32-bit linear congruential generator: the same session from the same
// seed on every machine.
class Draw {
public:
    // The seed is the whole starting state, so equal seeds give equal sequences.
    explicit Draw(std::uint32_t seed) : x_(seed) {}
    // Returns 0 to n - 1; n must not be 0. The state wraps modulo 2^32, where the low bits of such
    // a generator repeat after short periods, so the lowest eight are dropped before the remainder
    // is taken.
    std::uint32_t below(std::uint32_t n) {
        x_ = x_ * 1664525u + 1013904223u;
        return (x_ >> 8) % n;
    }
    // lo is included, hi is not, and hi must be greater than lo: between(-1'000, 1'000) adds
    // below(2'000) to -1'000 and gives -1'000 to 999.
    std::int32_t between(std::int32_t lo, std::int32_t hi) {
        return lo + static_cast<std::int32_t>(below(static_cast<std::uint32_t>(hi - lo)));
    }
    // below(100) gives 0 to 99, so chance(5) holds for 0 to 4 and chance(0) for none.
    bool chance(std::uint32_t percent) { return below(100) < percent; }

private:
    std::uint32_t x_;
};

SessionMemberSnapshot member(std::string player_id, std::string aircraft_id, std::string side_id) {
    SessionMemberSnapshot m;
    m.player_id = std::move(player_id);
    // Copied from the member because the parameter was moved from on the line above.
    m.callsign = m.player_id;
    m.aircraft_id = std::move(aircraft_id);
    m.side_id = std::move(side_id);
    return m;
}

// An aircraft record with every field drawn: pilots, profiles and types of
// a few, life and status bits changing now and then, an orientation and an
// input sequence half of the time.
AircraftSnapshot drawn_record(Draw& draw, const std::string& id) {
    // Every draw advances the generator, so adding, removing or moving one changes the rest of the
    // session for the same seed. The braced lists below are evaluated from left to right, which
    // keeps their draws in a fixed order too.
    AircraftSnapshot a;
    a.aircraft_id = id;
    a.pilot_id = "pilot-" + std::to_string(draw.below(3));
    a.aircraft_type = static_cast<AircraftType>(draw.below(3));
    // Gives aircraft/type_a, aircraft/type_b or aircraft/type_c.
    a.aircraft_profile_id = "aircraft/type_" + std::string(1, static_cast<char>('a' + draw.below(3)));
    a.is_spawned = !draw.chance(5);
    a.position = {draw.between(-100'000, 100'000), draw.between(-100'000, 100'000), draw.between(0, 100'000)};
    a.attitude = {draw.between(-90'000, 90'000), draw.between(-180'000, 180'000), draw.between(0, 360'000)};
    // The basis is asked of the record itself, so this has to follow the attitude.
    if (draw.chance(50)) a.orientation = a.orientation_basis();
    a.linear_velocity = {draw.between(-100'000, 100'000), draw.between(-1'000, 1'000), draw.between(-1'000, 1'000)};
    a.angular_velocity = {draw.between(-20'000, 20'000), draw.between(-20'000, 20'000), draw.between(-20'000, 20'000)};
    // The casts are needed because braces refuse to narrow the generator's 32-bit results.
    a.controls = {static_cast<std::int16_t>(draw.between(-1'000, 1'000)), 0, 0,
                  static_cast<std::uint16_t>(draw.below(300))};
    a.height_above_ground_mm = draw.between(0, 100'000);
    a.ground_contact_probe_mask = static_cast<std::uint8_t>(draw.below(16));
    // Four records in five get status 0; the others draw 0 to 31, which covers five status bits.
    a.status = unpack_status_bits(static_cast<std::uint8_t>(draw.chance(20) ? draw.below(32) : 0));
    a.primary_fire_count = draw.below(4);
    a.primary_ammo_remaining = static_cast<std::uint16_t>(draw.below(500));
    a.secondary_release_count = draw.below(2);
    a.fuel_remaining_milli = draw.between(0, 1'000'000);
    a.bombs_remaining = static_cast<std::uint8_t>(draw.below(5));
    a.ignition_on = draw.chance(50);
    a.engine_spool_power_milli = draw.between(0, 100'000);
    if (draw.chance(50)) a.applied_input_seq = draw.below(1'000);
    return a;
}

CompactVec3 compact(const FixedVec3& v) { return {v.x, v.y, v.z}; }

// Reduces a full record to what a movement update carries. Pilot, type, profile, ammunition and
// bombs are left behind, and of the controls just the throttle is copied.
AircraftMovementSnapshot movement_of(const AircraftSnapshot& a) {
    AircraftMovementSnapshot m;
    m.aircraft_id = a.aircraft_id;
    m.position = compact(a.position);
    // Without an orientation in the record the movement's own stays at its default.
    if (a.orientation) m.orientation = {{compact(a.orientation->right), compact(a.orientation->forward), compact(a.orientation->up)}};
    m.attitude = {a.attitude.pitch, a.attitude.roll, a.attitude.yaw};
    m.linear_velocity = compact(a.linear_velocity);
    m.angular_velocity = {a.angular_velocity.pitch, a.angular_velocity.roll, a.angular_velocity.yaw};
    m.controls.throttle = a.controls.throttle;
    m.height_above_ground_mm = a.height_above_ground_mm;
    // Packs five flags from bit 0 upwards: fatal and trigger_active together give 1 + 8 = 9.
    // Shifts bind tighter than |, so no brackets are needed.
    m.status = static_cast<std::uint8_t>(a.status.fatal | a.status.crashed << 1 | a.status.smoke_present << 2 |
                                         a.status.trigger_active << 3 | a.status.damage_present << 4);
    m.primary_fire_count = a.primary_fire_count;
    m.fuel_remaining_milli = a.fuel_remaining_milli;
    m.ignition_on = a.ignition_on;
    m.applied_input_seq = a.applied_input_seq;
    return m;
}

// Builds a state with three members, then lets each step draw one action: an update with its
// report, or a rendered frame with its trace and presentation. State, settings and tick carry over
// from step to step, so a step's digest depends on all the draws before it.
int play_drawn(std::uint32_t seed, long steps) {
    Draw draw(seed);
    // Declared before the state, whose diagnostics callback holds a reference to it, so that it is
    // destroyed after the state.
    std::vector<std::string> lines;
    ClientState state("PILOT", "bundled", "/b",
                      zorv_client::state::StateDiagnostics{zorv_client::Environment::from_map({}),
                                                           [&](std::string_view line) { lines.emplace_back(line); }});
    state.local_player_id = "p1";
    state.members["p1"] = member("p1", "a1", "side_a");
    // Two members flying x0: full states name one, movement updates the other.
    state.members["p2"] = member("p2", "x0", "side_a");
    state.members["p3"] = member("p3", "x0", "side_a");
    state.set_presentation_trace_target({zorv_client::presentation::PresentationTraceTarget::Auto{}});
    RemoteAircraftPresentationConfig config;
    state.set_remote_aircraft_presentation_config(config);
    // a1 is the local player's aircraft, x0 the one shared by two members, and x1 to x7 belong to
    // no member.
    const std::vector<std::string> ids = {"a1", "x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7"};
    std::uint32_t tick = 1;
    Digest all;
    for (long step = 0; step < steps; ++step) {
        Digest d;
        // Out of 100 draws, 0 to 7 replace the aircraft by a tick update, 8 and 9 apply a full
        // snapshot, 10 to 59 a movement update, and 60 to 99 render a frame.
        const std::uint32_t kind = draw.below(100);
        if (kind < 8) {
            // A tick update that replaces the aircraft (one in ten left
            // out), a member now and then changing side.
            tick += draw.below(3);
            SessionReplicatedUpdate u;
            u.session_id = "s1";
            u.tick = tick;
            for (const std::string& id : ids)
                if (!draw.chance(10)) u.aircraft.push_back(drawn_record(draw, id));
            if (draw.chance(30)) {
                IdentitySignal changed;
                // The kind of identity signal is picked by its index, so the choice hangs on the
                // order of the alternatives in that type.
                changed.value.emplace<1>(member("p2", "x0", draw.chance(50) ? "side_a" : "side_b"));
                u.signaling.identity.push_back(std::move(changed));
            }
            add_report(d, state.apply_tick(std::move(u), true));
        } else if (kind < 10) {
            SessionSnapshot s;
            s.session_id = "s1";
            // Moves on by exactly one, unlike the tick and movement updates, which may add 0 and
            // so repeat a tick.
            s.tick = ++tick;
            s.members = {member("p1", "a1", "side_a"), member("p2", "x0", "side_a"), member("p3", "x0", "side_b")};
            for (const std::string& id : ids) s.aircraft.push_back(drawn_record(draw, id));
            add_report(d, state.apply_snapshot(std::move(s)));
        } else if (kind < 60) {
            // Adds 0 to 3, so updates arrive both on a repeated tick and after a gap.
            tick += draw.below(4);
            // Each aircraft joins with a chance of 60 in 100, so most updates leave some out and
            // the list may even be empty.
            SessionMovementUpdate u{"s1", tick, {}, {}};
            for (const std::string& id : ids)
                if (draw.chance(60)) u.aircraft.push_back(movement_of(drawn_record(draw, id)));
            add_report(d, state.apply_movement_update(std::move(u), true));
        } else {
            // The changes stay in config for later frames: the two switches flip, and the delay
            // becomes 50 to 169 ms.
            if (draw.chance(5)) config.dynamic_lod = !config.dynamic_lod;
            if (draw.chance(5)) config.extrapolation = !config.extrapolation;
            if (draw.chance(5)) config.delay_ms = 50 + draw.below(120);
            // Once an aircraft is named here, the trace doesn't go back to automatic choice; later
            // draws just name another.
            if (draw.chance(3)) state.set_presentation_trace_target({ids[draw.below(static_cast<std::uint32_t>(ids.size()))]});
            const std::chrono::nanoseconds frame{draw.below(40'000'000)};
            add_trace(d, state.update_remote_visual_aircraft_for_render(frame, config));
            add_presented(d, state);
        }
        std::printf("step=%ld tick=%u digest=%016llx\n", step, tick, static_cast<unsigned long long>(d.hash.value));
        all.number(d.hash.value);
    }
    // Diagnostic lines count in the total alone: if two runs agree on every step line but not on
    // the last, these texts differ.
    for (const std::string& line : lines) all.text(line);
    print_all(all);
    return 0;
}

// Takes a whole number of 0 or more that fills the entire text: "12" passes, while "", "+5", " 5",
// "12x", "-1" and a value too large for long fail. out may have been written even when the result
// is false, so callers must give up on false.
bool read_number(std::string_view text, long& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size() && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Without arguments the session is empty, matches neither name and ends in the error below.
    const std::string_view session = argc > 1 ? argv[1] : "";
    if (session == "drawn") {
        long seed = 0;
        long steps = 0;
        if (argc != 4 || !read_number(argv[2], seed) || !read_number(argv[3], steps))
            return fail("drawn takes a seed and a count of steps, whole numbers");
        // The seed keeps its low 32 bits: where long has 64 bits, 4294967297 plays the same
        // session as 1.
        return play_drawn(static_cast<std::uint32_t>(seed), steps);
    }
    if (session != "replay") return fail("the first argument names the session: replay or drawn");
    // Both default paths are relative, so they are looked up from the current working directory.
    fs::path manifest = "bundles/demo_replay/manifest.json";
    fs::path bundle_root = "bundles/runtime";
    // At 1/60 s a frame, 4900 frames cover about 81.7 s.
    long frames = 4900;
    // Options come in pairs, the name at i and its value at i + 1; a repeated option overrides the
    // earlier one.
    for (int i = 2; i < argc; i += 2) {
        const std::string_view option = argv[i];
        // Checked before the value is read, since argv[argc] is a null pointer and can't become a
        // string_view.
        if (i + 1 == argc) return fail("option " + std::string(option) + " takes a value");
        const std::string_view value = argv[i + 1];
        if (option == "--replay") manifest = value;
        else if (option == "--bundle-root") bundle_root = value;
        else if (option == "--frames") {
            if (!read_number(value, frames)) return fail("--frames takes a whole number, not '" + std::string(value) + "'");
        } else return fail("unknown option " + std::string(option));
    }
    return play_replay(manifest, bundle_root, frames);
}
