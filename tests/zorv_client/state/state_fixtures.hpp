// Small builders for client states, roster entries and aircraft records,
// and a diagnostics sink that collects the lines instead of printing them.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state::testing {

// Collects standard-error lines; the environment is the given table only.
// The lines' clock moves on a second at each reading unless a test gives
// one of its own: no line is ever left out by the writer's rate bound, so
// that two states' lines compare one for one however slowly a test runs.
struct CapturedDiagnostics {
    std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
    std::map<std::string, std::string, std::less<>> environment;
    LogClock clock = [at = std::make_shared<LogInstant>()] { return *at += std::chrono::seconds(1); };

    StateDiagnostics sink() const {
        auto out = lines;
        return StateDiagnostics{Environment::from_map(environment),
                                StateLineWriter([out](std::string_view l) { out->emplace_back(l); }, clock)};
    }
};

inline ClientState make_state(const CapturedDiagnostics& diagnostics = {}) {
    return ClientState("PILOT", "bundled", "/b", diagnostics.sink());
}

inline zorv_protocol::SessionMemberSnapshot member(std::string player_id, std::string callsign,
                                                   std::optional<std::string> aircraft_id = std::nullopt,
                                                   std::optional<std::string> side_id = std::nullopt) {
    zorv_protocol::SessionMemberSnapshot m;
    m.player_id = std::move(player_id);
    m.callsign = std::move(callsign);
    m.aircraft_id = std::move(aircraft_id);
    m.side_id = std::move(side_id);
    return m;
}

// A spawned, intact aircraft with fuel and the ignition off.
inline zorv_protocol::AircraftSnapshot aircraft(std::string id, zorv_protocol::FixedVec3 position = {}) {
    zorv_protocol::AircraftSnapshot a;
    a.aircraft_id = std::move(id);
    a.is_spawned = true;
    a.position = position;
    a.fuel_remaining_milli = 1000;
    return a;
}

// The state of a player "p1" who flies "a1" (side_a), with the aircraft in
// the map.
inline void join_and_fly(ClientState& state, const std::string& aircraft_id = "a1") {
    state.local_player_id = "p1";
    state.members["p1"] = member("p1", "PILOT", aircraft_id, "side_a");
    state.aircraft[aircraft_id] = aircraft(aircraft_id);
}

// "<prefix>00000", "<prefix>00001", ...: ids whose order is their number's.
inline std::string numbered_id(std::string_view prefix, std::size_t n) {
    std::string digits = std::to_string(n);
    return std::string(prefix) + std::string(5 - digits.size(), '0') + digits;
}

inline std::vector<std::string> feed_texts(const ClientState& state) {
    std::vector<std::string> out;
    for (const auto& e : state.feed.entries()) out.push_back(e.text);
    return out;
}

}  // namespace zorv_client::state::testing

namespace zorv_client::state::testing {

inline zorv_protocol::AircraftMovementSnapshot movement(std::string id, zorv_protocol::CompactVec3 position = {}) {
    zorv_protocol::AircraftMovementSnapshot m;
    m.aircraft_id = std::move(id);
    m.position = position;
    m.fuel_remaining_milli = 1000;
    return m;
}

inline zorv_protocol::SessionMovementUpdate movement_update(std::uint32_t tick,
                                                            std::vector<zorv_protocol::AircraftMovementSnapshot> a,
                                                            std::vector<zorv_protocol::AuthoritativeEvent> e = {}) {
    return {"s1", tick, std::move(a), std::move(e)};
}

inline zorv_protocol::SessionReplicatedUpdate tick_update(std::uint32_t tick,
                                                          std::vector<zorv_protocol::AircraftSnapshot> a = {}) {
    zorv_protocol::SessionReplicatedUpdate u;
    u.session_id = "s1";
    u.tick = tick;
    u.aircraft = std::move(a);
    return u;
}

inline zorv_protocol::SessionSnapshot snapshot(std::uint32_t tick, std::vector<zorv_protocol::SessionMemberSnapshot> m,
                                               std::vector<zorv_protocol::AircraftSnapshot> a) {
    zorv_protocol::SessionSnapshot s;
    s.session_id = "s1";
    s.tick = tick;
    s.members = std::move(m);
    s.aircraft = std::move(a);
    return s;
}

inline zorv_protocol::DamageAppliedEvent damage(std::optional<std::string> source, std::string target,
                                                std::uint32_t amount) {
    zorv_protocol::DamageAppliedEvent e;
    if (source) e.source.value = zorv_protocol::DamageSource::Aircraft{*source};
    else e.source.value = zorv_protocol::DamageSource::World{};
    e.target_aircraft_id = std::move(target);
    e.amount = amount;
    return e;
}

inline std::vector<CombatFeedbackCueKind> cue_kinds(const ClientState& state) {
    std::vector<CombatFeedbackCueKind> out;
    for (const auto& c : state.combat_feedback_cues) out.push_back(c.kind);
    return out;
}

}  // namespace zorv_client::state::testing

namespace zorv_client::state::testing {

// A roster signal: 0 joined, 1 updated, 2 left.
template <std::size_t Change>
zorv_protocol::IdentitySignal identity_signal(zorv_protocol::SessionMemberSnapshot m) {
    zorv_protocol::IdentitySignal s;
    s.value.emplace<Change>(std::move(m));
    return s;
}

}  // namespace zorv_client::state::testing

namespace zorv_client::state::testing {

// A small deterministic generator of drawn test streams (a 32-bit linear
// congruential one).
class Draw {
public:
    explicit Draw(std::uint32_t seed) : x_(seed) {}
    std::uint32_t below(std::uint32_t n) {
        x_ = x_ * 1664525u + 1013904223u;
        return (x_ >> 8) % n;
    }
    bool chance(std::uint32_t percent) { return below(100) < percent; }

private:
    std::uint32_t x_;
};

}  // namespace zorv_client::state::testing
