// Typed decoding of update-downlink frames against RapidJSON's DOM parse of
// the same bytes (which builds no typed records). Prints, after the runs,
// how many times the DOM parse's time the typed decoding takes (goal: at
// most 1.5x), or how many times faster it is.
//
// Beside them, the weighing of a decoded frame (what the lane readers do
// after each decoding) on the heaviest frames a body of the frame cap
// holds: a tick of member joins, and a snapshot of members, the most
// records a body can hold, each in the most compact text the reader takes.
// Prints the weighing's share of the decoding of the tick (goal: at most
// 2%). The snapshot of members and a leaderboard of the most compact rows
// are decoded too, each with what it weighs once decoded (`decoded_MiB`).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_reporter.hpp"
#include "bench/ratio_wording.hpp"
#include "zorv_json/weigh.hpp"
#include "zorv_protocol/frame_codec.hpp"
#include "zorv_protocol/reliable_downlink.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace {

using namespace zorv_protocol;

// Both counts being 64 keeps the snapshot frame closed in itself: member i names aircraft i, so
// raising member_count alone would leave members whose aircraft the frame does not carry.
constexpr int aircraft_count = 64;
constexpr int member_count = 64;

// Deterministic values with varied digit counts.
struct Numbers {
    // The start value is fixed and each of the two frame builders makes its own Numbers, so a
    // frame has the same contents on each run; an extra draw shifts the values drawn after it.
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    // The product wraps modulo 2^64, as unsigned arithmetic allows. The shift keeps the upper 31
    // bits, and the remainder less span runs from -span to span, both ends included: for a span of
    // 2 the remainder is 0 to 4 and the result -2 to 2.
    std::int32_t next(std::int32_t span) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::int32_t>((state >> 33) % static_cast<std::uint64_t>(2 * span + 1)) - span;
    }
    std::uint32_t next_unsigned(std::uint32_t limit) { return static_cast<std::uint32_t>(next(1 << 30)) % limit; }
};

// Adding 1000 holds the number at four digits for indexes 0 to 8999, so ids of one prefix are
// equally long: index 7 gives "player-1007". Records refer to one another through these strings,
// so both sides must use the same prefix and index.
std::string id(const char* prefix, int i) { return std::string(prefix) + "-" + std::to_string(1000 + i); }

CompactVec3 compact(const FixedVec3& v) { return {v.x, v.y, v.z}; }

// The index settles the ids, type and status bits, the draws settle the motion and the counters.
// Braced lists evaluate left to right, so the order of these statements fixes which draw lands in
// which field.
AircraftSnapshot make_aircraft(Numbers& n, int i) {
    AircraftSnapshot a;
    a.aircraft_id = id("aircraft", i);
    a.pilot_id = id("player", i);
    a.aircraft_type = static_cast<AircraftType>(i % 3);
    a.is_spawned = true;
    // The third coordinate stays positive: the lowest draw gives 100,000 and the highest
    // 4,100,000.
    a.position = {n.next(40'000'000), n.next(40'000'000), 100'000 + n.next(2'000'000) + 2'000'000};
    a.attitude = {n.next(90'000), n.next(180'000), n.next(180'000)};
    a.orientation = orientation_basis(a.attitude);
    a.linear_velocity = {n.next(120'000), n.next(120'000), n.next(30'000)};
    a.angular_velocity = {n.next(40'000), n.next(90'000), n.next(20'000)};
    // A draw of at most 32,000 either way lies within int16, which ends at 32,767, so the casts
    // lose nothing.
    a.controls = {static_cast<std::int16_t>(n.next(32'000)), static_cast<std::int16_t>(n.next(32'000)),
                  static_cast<std::int16_t>(n.next(32'000)), static_cast<std::uint16_t>(n.next_unsigned(256))};
    a.height_above_ground_mm = 50'000 + n.next(40'000);
    // Over 64 aircraft the index runs through the 32 patterns of five bits twice. make_movement
    // puts the same i % 32 into its packed field, so the two forms agree.
    a.status = unpack_status_bits(static_cast<std::uint8_t>(i % 32));
    a.primary_fire_count = n.next_unsigned(5000);
    a.primary_ammo_remaining = static_cast<std::uint16_t>(n.next_unsigned(1200));
    a.secondary_release_count = n.next_unsigned(8);
    a.fuel_remaining_milli = static_cast<std::int32_t>(n.next_unsigned(100'000));
    a.bombs_remaining = static_cast<std::uint8_t>(n.next_unsigned(8));
    a.ignition_on = true;
    a.engine_spool_power_milli = static_cast<std::int32_t>(n.next_unsigned(100'000));
    a.applied_input_seq = n.next_unsigned(1'000'000);
    return a;
}

// Builds the full aircraft first and copies from it. That takes the same draws as make_aircraft,
// so from an equal Numbers state both builders describe the same aircraft.
AircraftMovementSnapshot make_movement(Numbers& n, int i) {
    AircraftSnapshot a = make_aircraft(n, i);
    AircraftMovementSnapshot m;
    m.aircraft_id = a.aircraft_id;
    m.position = compact(a.position);
    // The array has no field names, so the order right, forward, up is what tells the axes apart;
    // swapping two would still compile.
    m.orientation = std::array<CompactVec3, 3>{compact(a.orientation->right), compact(a.orientation->forward),
                                               compact(a.orientation->up)};
    m.attitude = {a.attitude.pitch, a.attitude.roll, a.attitude.yaw};
    m.linear_velocity = compact(a.linear_velocity);
    m.angular_velocity = {a.angular_velocity.pitch, a.angular_velocity.roll, a.angular_velocity.yaw};
    // Assigns through the AircraftControlState part of controls, so whatever else that object
    // holds keeps its default.
    static_cast<AircraftControlState&>(m.controls) = a.controls;
    m.height_above_ground_mm = a.height_above_ground_mm;
    m.status = static_cast<std::uint8_t>(i % 32);
    m.primary_fire_count = a.primary_fire_count;
    m.primary_ammo_remaining = a.primary_ammo_remaining;
    m.secondary_release_count = a.secondary_release_count;
    m.fuel_remaining_milli = a.fuel_remaining_milli;
    m.bombs_remaining = a.bombs_remaining;
    m.ignition_on = a.ignition_on;
    m.engine_spool_power_milli = a.engine_spool_power_milli;
    m.applied_input_seq = a.applied_input_seq;
    return m;
}

WorldRuntimeSnapshot make_world(Numbers& n) {
    WorldRuntimeSnapshot w;
    w.flight_tuning_mode = FlightTuningMode::zorv_tuned_v1;
    w.world_id = "world/skarn_valley";
    w.terrain_enabled = true;
    w.terrain_cell_size_mm = 25'000;
    w.terrain_min_height_mm = -120'000;
    w.terrain_max_height_mm = 1'850'000;
    w.terrain_bounds_min_mm = {-40'000'000, -40'000'000};
    w.terrain_bounds_max_mm = {40'000'000, 40'000'000};
    // Spells out what id("field", 0) gives, so it names the first field made below; a change to
    // the id scheme has to be made here too.
    w.default_spawn_field_id = "field-1000";
    for (int s = 0; s < 2; ++s)
        w.sides.push_back({id("side", s), s == 0 ? "Northern Wing" : "Southern Wing", 32, 30, 28, n.next_unsigned(400)});
    for (int f = 0; f < 8; ++f) {
        WorldRuntimeFieldSnapshot field;
        field.field_id = id("field", f);
        field.display_name = "Airfield " + std::to_string(f);
        field.side_id = id("side", f % 2);
        // Field 5 is the one closed field, so both values of the flag occur in the frame.
        field.is_operational = f != 5;
        field.center_mm = {n.next(30'000'000), n.next(30'000'000)};
        // The corner lies half the size below the centre: 600,000 of 1,200,000 and 150,000 of
        // 300,000. A centre at (1,000,000, 0) gives the corner (400,000, -150,000).
        field.rectangle_min_mm = GroundPointMm{field.center_mm[0] - 600'000, field.center_mm[1] - 150'000};
        field.rectangle_size_mm = GroundPointMm{1'200'000, 300'000};
        field.spawn_slot_capacity = 8;
        // The counts are kept consistent: 5 available, 1 reserved and 2 occupied make the capacity
        // of 8, and below, 3 available and 1 damaged service slot make 4.
        field.available_spawn_slot_count = 5;
        field.reserved_spawn_slot_count = 1;
        field.occupied_spawn_slot_count = 2;
        field.active_aircraft_count = 3;
        field.service_slot_capacity = 4;
        field.available_service_slot_count = 3;
        field.damaged_service_slot_count = 1;
        for (int k = 0; k < 4; ++k)
            field.service_slots.push_back({id("service", k), static_cast<std::uint16_t>(k),
                                           static_cast<std::uint16_t>(k == 2 ? 350 : 0), false});
        // Spreads the eight slots evenly along the first axis, from -200,000 to 150,000 in steps
        // of 50,000.
        for (int k = 0; k < 8; ++k)
            field.spawn_slots.push_back({id("spawn", k), {-200'000 + 50'000 * k, 20'000, 0}, 90});
        w.fields.push_back(std::move(field));
    }
    return w;
}

UpdateDownlinkFrame make_movement_frame() {
    Numbers n;
    SessionMovementUpdate u;
    u.session_id = "session-7f3a9c";
    u.tick = 123'456;
    for (int i = 0; i < aircraft_count; ++i) u.aircraft.push_back(make_movement(n, i));
    // The events name the first four players with the same 7,000,000 + i and aircraft ids that
    // make_snapshot_frame gives these members.
    for (int i = 0; i < 4; ++i)
        u.events.push_back({ControlInputAppliedEvent{id("player", i), 7'000'000 + static_cast<std::uint64_t>(i),
                                                     id("aircraft", i), n.next_unsigned(1'000'000)}});
    return {u};
}

UpdateDownlinkFrame make_snapshot_frame() {
    Numbers n;
    SessionSnapshot s;
    s.session_id = "session-7f3a9c";
    s.tick = 123'456;
    for (int i = 0; i < member_count; ++i) {
        // Side and field ids resolve within the frame, since make_world makes 2 sides and 8
        // fields, and they agree with each other: member 13 gets side 1 and field 5, which
        // make_world gives to side 5 % 2 = 1.
        SessionMemberSnapshot m{id("player", i), 7'000'000 + static_cast<std::uint64_t>(i),
                                "Pilot " + std::to_string(i), id("aircraft", i), id("side", i % 2),
                                id("field", i % 8)};
        s.members.push_back(m);
        s.signaling.identity.push_back(m);
        s.signaling.member_stats.push_back({m.player_id, n.next_unsigned(40), n.next_unsigned(40)});
    }
    for (int i = 0; i < aircraft_count; ++i) {
        AircraftSnapshot a = make_aircraft(n, i);
        s.signaling.lifecycle.push_back({a.aircraft_id, a.pilot_id, true, a.status.fatal, a.status.crashed});
        s.signaling.combat.push_back({a.aircraft_id, a.pilot_id, a.primary_fire_count, a.secondary_release_count,
                                      a.status.trigger_active});
        // Moved last, because the lifecycle and combat records above still read the ids and status
        // of this aircraft.
        s.aircraft.push_back(std::move(a));
    }
    s.world = make_world(n);
    return {s};
}

// Keeps the value next to its encoding, so that typed_decode can compare what it decodes with what
// went in.
struct Frame {
    UpdateDownlinkFrame value;
    std::vector<std::uint8_t> bytes;
    // The body without its length prefix, for a parser that knows nothing of framing. The view
    // points into bytes and is good only while the Frame lives.
    std::string_view body() const {
        return {reinterpret_cast<const char*>(bytes.data()) + frame_prefix_bytes, bytes.size() - frame_prefix_bytes};
    }
};

// Encodes before the value is moved into the result. A failure aborts the program, since no
// benchmark could run without its input.
Frame encode(UpdateDownlinkFrame value) {
    auto bytes = encode_length_prefixed_json_frame(value);
    if (!bytes) {
        std::fprintf(stderr, "encoding the benchmark frame failed: %s\n", bytes.error().message().c_str());
        std::abort();
    }
    return {std::move(value), std::move(*bytes)};
}

// Encoded once, on the first call, and kept until the program ends. The lines printed by main hold
// references to it, so it must not become a temporary.
const Frame& movement_frame() {
    static const Frame frame = encode(make_movement_frame());
    return frame;
}
const Frame& snapshot_frame() {
    static const Frame frame = encode(make_snapshot_frame());
    return frame;
}

// Checks the round trip once, ahead of the timed loop, so that a decoder that drops or alters
// fields is reported as an error rather than timed.
void typed_decode(benchmark::State& state, const Frame& frame) {
    auto check = decode_length_prefixed_json_frame<UpdateDownlinkFrame>(frame.bytes);
    if (!check || *check != frame.value) {
        state.SkipWithError("the typed decoding does not give back the encoded frame");
        return;
    }
    // The decoded frame is destroyed at the end of each pass, so freeing it counts in the time,
    // just as freeing the document does in dom_parse.
    for (auto _ : state) {
        auto decoded = decode_length_prefixed_json_frame<UpdateDownlinkFrame>(frame.bytes);
        benchmark::DoNotOptimize(decoded);
    }
    // Counts the whole frame, prefix included. dom_parse counts the same number although it reads
    // just the body, so the two throughputs compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.bytes.size()));
}

void dom_parse(benchmark::State& state, const Frame& frame) {
    std::string_view body = frame.body();
    for (auto _ : state) {
        // A fresh document for each pass: a reused one would keep the memory of earlier parses in
        // its allocator.
        rapidjson::Document document;
        document.Parse(body.data(), body.size());
        if (document.HasParseError()) {
            state.SkipWithError("RapidJSON refused the frame");
            return;
        }
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.bytes.size()));
}

// A body of the frame cap: `head`, `item` as many times as fit,
// comma-separated, then `tail`.
std::vector<std::uint8_t> filled_frame(std::string_view head, std::string_view item, std::string_view tail) {
    std::string body(head);
    // The subtraction is unsigned, so head and tail together must not be longer than the cap.
    const std::size_t room = max_frame_body_bytes - head.size() - tail.size();
    // Each item is counted with a comma, though the first has none, so the items end at least one
    // byte short of the room. With 10 bytes of room and items of 4, two fit and take 4 + 1 + 4 =
    // 9.
    for (std::size_t used = 0; used + item.size() + 1 <= room; used += item.size() + 1) {
        if (used != 0) body += ',';
        body += item;
    }
    body += tail;
    // The loop above holds the body within the cap, so the prefix is used here without a test.
    const auto prefix = frame_prefix(body.size());
    std::vector<std::uint8_t> frame(frame_prefix_bytes + body.size());
    std::copy(prefix->begin(), prefix->end(), frame.begin());
    std::copy(body.begin(), body.end(), frame.begin() + frame_prefix_bytes);
    return frame;
}

// Wire bytes with the value decoded from them: weigh works on the value, decode on the bytes, and
// set_weights reports the size of the bytes.
template <class Value>
struct HeavyFrame {
    std::vector<std::uint8_t> bytes;
    Value value;
};

// Goes the opposite way from encode: the text is written by hand and the value comes from decoding
// it. Text that the reader refuses, say after a change to a record's layout, aborts here.
template <class Value>
HeavyFrame<Value> heavy(std::vector<std::uint8_t> bytes) {
    auto decoded = decode_length_prefixed_json_frame<Value>(bytes);
    if (!decoded) {
        std::fprintf(stderr, "decoding the heavy frame failed: %s\n", decoded.error().message().c_str());
        std::abort();
    }
    return {std::move(bytes), std::move(*decoded)};
}

// The head leaves four brackets open; the tail closes the list of items, adds two empty lists and
// closes the other three. An item takes 33 bytes with its comma, so 16 MiB hold about half a
// million joins.
const HeavyFrame<UpdateDownlinkFrame>& joins_tick() {
    static const auto frame = heavy<UpdateDownlinkFrame>(
        filled_frame(R"(["tick",["",0,[],[],{},[[)", R"(["member_joined",["",0,"",null]])", "],[],[]]]]"));
    return frame;
}
// Three brackets stay open in the head and are closed by the tail around one more empty list. At
// 15 bytes an item with its comma, 16 MiB hold about 1.1 million members.
const HeavyFrame<UpdateDownlinkFrame>& members_snapshot() {
    static const auto frame =
        heavy<UpdateDownlinkFrame>(filled_frame(R"(["snapshot",["",0,[)", R"(["",0,"",null])", "],[]]]"));
    return frame;
}
// Five brackets are opened by the head and closed by the tail. A row takes 13 bytes with its
// comma, so 16 MiB hold about 1.29 million rows.
const HeavyFrame<ReliableDownlinkFrame>& leaderboard() {
    static const auto frame = heavy<ReliableDownlinkFrame>(
        filled_frame(R"(["envelope",[0,["leaderboard_snapshot",[[)", "[0,0,\"\",0,0]", "]]]]]"));
    return frame;
}

// Dividing by 1 << 20 turns bytes into MiB. The wire figure includes the length prefix.
template <class Value>
void set_weights(benchmark::State& state, const HeavyFrame<Value>& frame, std::size_t weight) {
    state.counters["decoded_MiB"] = static_cast<double>(weight) / (1 << 20);
    state.counters["wire_MiB"] = static_cast<double>(frame.bytes.size()) / (1 << 20);
}

// The value does not change between passes, so each gives the same weight, and the last one can
// stand for the run.
template <class Value>
void weigh(benchmark::State& state, const HeavyFrame<Value>& frame) {
    std::size_t weight = 0;
    for (auto _ : state) {
        weight = json::decoded_bytes(frame.value);
        benchmark::DoNotOptimize(weight);
    }
    set_weights(state, frame, weight);
}

// Decodes the frame, and counts what the last decoding weighs.
template <class Value>
void decode(benchmark::State& state, const HeavyFrame<Value>& frame) {
    std::size_t weight = 0;
    for (auto _ : state) {
        auto decoded = decode_length_prefixed_json_frame<Value>(frame.bytes);
        benchmark::DoNotOptimize(decoded);
        state.PauseTiming();
        // Dereferenced without a test because heavy has already decoded these same bytes, and
        // aborts when that fails.
        weight = json::decoded_bytes(*decoded);
        decoded = {};  // freed untimed, as the frame loop lets go of it apart
        state.ResumeTiming();
    }
    set_weights(state, frame, weight);
}

void BM_WeighJoinsTick(benchmark::State& state) { weigh(state, joins_tick()); }
// Has its own loop instead of calling decode: without the pauses, freeing each decoded tick counts
// in the time. This is the figure that main sets the weighing against.
void BM_DecodeJoinsTick(benchmark::State& state) {
    const auto& bytes = joins_tick().bytes;
    for (auto _ : state) {
        auto decoded = decode_length_prefixed_json_frame<UpdateDownlinkFrame>(bytes);
        benchmark::DoNotOptimize(decoded);
    }
}
void BM_WeighMembersSnapshot(benchmark::State& state) { weigh(state, members_snapshot()); }
void BM_DecodeMembersSnapshot(benchmark::State& state) { decode(state, members_snapshot()); }
void BM_DecodeLeaderboard(benchmark::State& state) { decode(state, leaderboard()); }

// main refers to the benchmarks it compares by name, as strings, so a renaming here has to be
// repeated there.
BENCHMARK(BM_WeighJoinsTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJoinsTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeighMembersSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMembersSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLeaderboard)->Unit(benchmark::kMillisecond);

void BM_TypedMovement(benchmark::State& state) { typed_decode(state, movement_frame()); }
void BM_RapidJsonDomMovement(benchmark::State& state) { dom_parse(state, movement_frame()); }
void BM_TypedSnapshot(benchmark::State& state) { typed_decode(state, snapshot_frame()); }
void BM_RapidJsonDomSnapshot(benchmark::State& state) { dom_parse(state, snapshot_frame()); }

BENCHMARK(BM_TypedMovement);
BENCHMARK(BM_RapidJsonDomMovement);
BENCHMARK(BM_TypedSnapshot);
BENCHMARK(BM_RapidJsonDomSnapshot);

}  // namespace

int main(int argc, char** argv) {
    auto ratio_line = [](const char* kind, const Frame& input) {
        return [kind, &input](double typed, double dom) {
            // Room for the longest label: the fixed text with "Movement" takes 47 characters and a
            // 64-bit size at most 20 digits, 67 in all.
            char label[96];
            std::snprintf(label, sizeof label, "update_decode %s (%zu bytes), typed decoding", kind,
                          input.bytes.size());
            std::puts(zorv_bench::time_line(label, zorv_bench::Unit::seconds, typed, "RapidJSON's DOM parse", dom, 1.5)
                          .c_str());
        };
    };
    auto weighing_line = [](double weighing, double decoding) {
        std::puts(zorv_bench::share_line("update_decode weighing a 16 MiB tick of member joins", zorv_bench::Unit::seconds,
                                         weighing, "its decoding", decoding, 2)
                      .c_str());
    };
    // Making this list calls movement_frame and snapshot_frame, so both are encoded before a
    // benchmark starts. The joins tick is built on first use, inside a benchmark but ahead of its
    // timed loop.
    return zorv_bench::run_and_compare(
        argc, argv,
        {{"BM_TypedMovement", "BM_RapidJsonDomMovement", ratio_line("Movement", movement_frame())},
         {"BM_TypedSnapshot", "BM_RapidJsonDomSnapshot", ratio_line("Snapshot", snapshot_frame())},
         {"BM_WeighJoinsTick", "BM_DecodeJoinsTick", weighing_line}});
}
