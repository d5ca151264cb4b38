/*
 * Turns aircraft records into engine sounds in two steps: objects that keep state between frames
 * decide on actions, and plain functions translate each action into a mixer command. The own
 * engine's tracker remembers which aircraft it follows, whether the ignition was on and whether
 * its loop plays. Remote engines are rated by distance, throttle and spool, and the nearest keep
 * or get a slot, which also selects their channel. Actions have to be carried out in the order
 * given: stops act on the old loop before a start, and updates aim at a loop already started.
 */
#include "zorv_client/audio/engine_audio.hpp"

#include <algorithm>
#include <cmath>

#include "zorv_client/audio/sound_keys.hpp"

namespace zorv_client::audio {

namespace {

using zorv_protocol::AircraftSnapshot;

bool flying(const AircraftSnapshot& a) { return a.is_spawned && !a.status.fatal && !a.status.crashed; }

float throttle_share(const AircraftSnapshot& a) { return std::min(1.0f, static_cast<float>(a.controls.throttle) / 255.0f); }

float spool_share(const AircraftSnapshot& a) {
    return std::min(1.0f, static_cast<float>(std::max(a.engine_spool_power_milli, 0)) / 100000.0f);
}

// 1 within 30 m, then falling with the square of the distance left to 210 m.
float remote_attenuation(std::uint32_t distance) {
    if (distance <= 30000) return 1.0f;
    // The distance must not exceed 210000, which remote_engine_candidate ensures; past that the
    // share turns negative and its square grows again. At 120 m the result is 0.5 * 0.5 = 0.25.
    const float share = std::min(1.0f, static_cast<float>(210000 - static_cast<std::int64_t>(distance)) / 180000.0f);
    return share * share;
}

// Two int32 values can lie up to 2^32 - 1 apart, so the subtraction is done in 64 bits.
float difference(std::int32_t a, std::int32_t b) {
    return static_cast<float>(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
}

}  // namespace

EngineLevel own_engine_level(const AircraftSnapshot& aircraft) {
    // Full throttle with no spool gives x = 0.3, so gain 0.504 and rate 1.104. Over the whole
    // range of x the gain runs from 0.42 to 0.70 and the rate from 0.72 to 2.00.
    const float x = std::min(1.0f, 0.3f * throttle_share(aircraft) + 0.7f * spool_share(aircraft));
    return {0.42f + 0.28f * x, 0.72f + 1.28f * x};
}

EngineActions EngineAudioTracker::sync_with_mode(const AircraftSnapshot* aircraft, bool replay_mode) {
    using Kind = EngineAction::Kind;
    EngineActions actions;
    auto start_loop = [&] {
        actions.push({Kind::StartLoop, {}});
        loop_playing_ = true;
    };
    auto stop_loop = [&] {
        if (!loop_playing_) return;
        actions.push({Kind::Stop, {}});
        loop_playing_ = false;
    };

    if (aircraft == nullptr || !flying(*aircraft)) {
        stop_loop();
        // With the id forgotten as well, the same aircraft counts as newly seen when it flies
        // again.
        ignition_latched_ = false;
        tracked_aircraft_.reset();
        return actions;
    }
    const AircraftSnapshot& a = *aircraft;
    const EngineAction update{Kind::Update, own_engine_level(a)};

    if (tracked_aircraft_ == a.aircraft_id) {
        if (a.ignition_on) {
            // Only the change from off to on plays the start sound. An engine relit while its loop
            // still runs gets no second loop.
            if (!ignition_latched_) actions.push({Kind::StartFollowthrough, {}});
            if (!loop_playing_) start_loop();
            ignition_latched_ = true;
            actions.push(update);
        } else if (a.engine_spool_power_milli >= running_spool) {
            // Running down: the loop keeps following the spool.
            ignition_latched_ = false;
            // No loop plays here if the aircraft was first seen with its ignition already off; its
            // spin-down then stays silent.
            if (loop_playing_) actions.push(update);
        } else {
            stop_loop();
            ignition_latched_ = false;
        }
        return actions;
    }

    // A change of aircraft can yield stop, start sound, loop and update, which fills all four
    // places of EngineActions. The stop comes first so that the fade catches the old loop and not
    // the new one.
    stop_loop();
    tracked_aircraft_ = a.aircraft_id;
    ignition_latched_ = a.ignition_on && replay_mode;
    // The latch is false on this return, so ignition that comes on later gets its start sound even
    // in a replay.
    if (!a.ignition_on) return actions;
    if (!replay_mode) actions.push({Kind::StartFollowthrough, {}});
    start_loop();
    ignition_latched_ = true;
    actions.push(update);
    return actions;
}

AudioCommand engine_action_command(const EngineAction& action) {
    switch (action.kind) {
        case EngineAction::Kind::StartLoop:
            // 0.42 is the gain own_engine_level gives at x = 0; the update pushed in the same
            // frame then sets the real target.
            return StartLoop{std::string(keys::engine_loop), 0.42f, 0.3f, 0.3f, own_engine_channel};
        case EngineAction::Kind::StartFollowthrough:
            // A plain one-shot: a later fade of the engine channel leaves it alone.
            return PlayOneShot{std::string(keys::engine_start), 0.45f};
        case EngineAction::Kind::Stop:
            return FadeOutChannel{2.0f, own_engine_channel};
        case EngineAction::Kind::Update:
            break;
    }
    return SetChannelTargets{action.level.gain, action.level.rate, own_engine_channel};
}

std::uint32_t distance_mm(const zorv_protocol::FixedVec3& a, const zorv_protocol::FixedVec3& b) {
    std::uint64_t sum = 0;
    for (auto [p, q] : {std::pair{a.x, b.x}, std::pair{a.y, b.y}, std::pair{a.z, b.z}}) {
        const std::int64_t d = static_cast<std::int64_t>(p) - static_cast<std::int64_t>(q);
        // The cast wraps a negative d, but the product modulo 2^64 is still its square, which
        // always fits: -3 gives 9.
        const std::uint64_t square = static_cast<std::uint64_t>(d) * static_cast<std::uint64_t>(d);
        sum = square > UINT64_MAX - sum ? UINT64_MAX : sum + square;  // far beyond any range
    }
    const double root = std::round(std::sqrt(static_cast<double>(sum)));
    return root >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(root);
}

std::optional<RemoteEngineCandidate> remote_engine_candidate(const AircraftSnapshot& listener,
                                                             const AircraftSnapshot& aircraft, bool sounding) {
    if (!flying(aircraft)) return std::nullopt;
    if (!aircraft.ignition_on && aircraft.engine_spool_power_milli < running_spool) return std::nullopt;
    const std::uint32_t d = distance_mm(aircraft.position, listener.position);
    // Two limits keep an engine near the edge from starting and stopping over and over: at 200 m a
    // sounding one goes on, but a new one does not begin.
    if (d > (sounding ? 210000u : 180000u)) return std::nullopt;

    // Closing speed raises the pitch a little, opening speed lowers it.
    const float vx = difference(aircraft.position.x, listener.position.x);
    const float vy = difference(aircraft.position.y, listener.position.y);
    const float vz = difference(aircraft.position.z, listener.position.z);
    const float ux = difference(aircraft.linear_velocity.x, listener.linear_velocity.x);
    const float uy = difference(aircraft.linear_velocity.y, listener.linear_velocity.y);
    const float uz = difference(aircraft.linear_velocity.z, listener.linear_velocity.z);
    const float length = std::sqrt(vx * vx + vy * vy + vz * vz);
    float closing = 0.0f;
    // Two aircraft at the same point have no direction between them, and the length would divide
    // by zero.
    if (length > 0x1p-23f) {
        const float along = (vx * ux + vy * uy + vz * uz) / length;
        // The value along is negative while the two draw together: -40000 gives +0.04, and the
        // shift ends at 0.08 either way.
        closing = 0.08f * std::clamp(along / -80000.0f, -1.0f, 1.0f);
    }

    const float x = std::min(1.0f, 0.7f * spool_share(aircraft) + 0.3f * throttle_share(aircraft));
    // Full power within 30 m gives 0.16 * 1.3 = 0.208, the upper limit; at x = 0 it is 0.0585.
    const float gain = std::clamp((0.115f * x + 0.045f) * remote_attenuation(d) * 1.3f, 0.0f, 0.208f);
    const float rate = std::clamp(0.54f + 0.54f * x + closing, 0.54f, 1.08f);
    return RemoteEngineCandidate{aircraft.aircraft_id, d, gain, rate};
}

const std::vector<RemoteEngineAction>& RemoteEngineSlots::sync(const AircraftSnapshot* listener,
                                                               std::span<const AircraftSnapshot* const> remotes) {
    using Kind = RemoteEngineAction::Kind;
    actions_.clear();
    if (listener == nullptr) {
        for (const auto& [id, slot] : slots_) actions_.push_back({Kind::Stop, slot});
        slots_.clear();
        return actions_;
    }

    candidates_.clear();
    for (const AircraftSnapshot* aircraft : remotes) {
        if (aircraft == nullptr) continue;
        // Looked up before slots_ changes, so it tells whether the engine held a slot after the
        // previous sync.
        const bool sounding = slots_.contains(aircraft->aircraft_id);
        if (auto candidate = remote_engine_candidate(*listener, *aircraft, sounding)) candidates_.push_back(*candidate);
    }
    // Ties go by id, so the choice of the nearest does not depend on the order of the records.
    std::stable_sort(candidates_.begin(), candidates_.end(), [](const auto& a, const auto& b) {
        return a.distance_mm != b.distance_mm ? a.distance_mm < b.distance_mm : a.aircraft_id < b.aircraft_id;
    });
    if (candidates_.size() > remote_engine_slots) candidates_.resize(remote_engine_slots);

    // An engine pushed to sixth place loses its slot though still in range. This pass runs before
    // the starts so that a freed slot can be taken in the same frame.
    for (auto it = slots_.begin(); it != slots_.end();) {
        const bool kept = std::any_of(candidates_.begin(), candidates_.end(),
                                      [&](const auto& c) { return c.aircraft_id == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        actions_.push_back({Kind::Stop, it->second});
        it = slots_.erase(it);
    }
    for (const auto& c : candidates_) {
        auto found = slots_.find(c.aircraft_id);
        if (found == slots_.end()) {
            // At most four entries remain here, since each belongs to another of the five
            // candidates, so the lowest free slot is 0 to 4. If it was freed just now, StartLoop
            // removes the old loop still fading there.
            std::uint8_t slot = 0;
            while (std::any_of(slots_.begin(), slots_.end(), [&](const auto& e) { return e.second == slot; })) ++slot;
            found = slots_.emplace(std::string(c.aircraft_id), slot).first;
            actions_.push_back({Kind::Start, slot, c.gain});
        }
        actions_.push_back({Kind::Update, found->second, c.gain, c.rate});
    }
    return actions_;
}

AudioCommand remote_engine_action_command(const RemoteEngineAction& action) {
    const VoiceChannel channel = remote_engine_channel(action.slot);
    switch (action.kind) {
        case RemoteEngineAction::Kind::Start:
            // A start carries no rate; the update that follows it in the same sync sets one.
            return StartLoop{std::string(keys::engine_loop), action.gain, 0.0f, 0.22f, channel};
        case RemoteEngineAction::Kind::Stop:
            return FadeOutChannel{0.35f, channel};
        case RemoteEngineAction::Kind::Update:
            break;
    }
    return SetChannelTargets{action.gain, action.rate, channel};
}

}  // namespace zorv_client::audio
