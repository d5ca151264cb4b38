// Engine sounds: the tracker that follows one aircraft's ignition and spool
// on the own-engine channel, and the slots of the five nearest remote
// engines. Both turn aircraft records into actions; the actions become
// mixer commands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/audio/audio_command.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::audio {

// The engine is running at this spool (milli-units of power) or more.
inline constexpr std::int32_t running_spool = 2000;

struct EngineLevel {
    float gain = 0.0f;
    float rate = 0.0f;
};

// Gain and playback rate of the own engine loop from throttle and spool.
EngineLevel own_engine_level(const zorv_protocol::AircraftSnapshot& aircraft);

struct EngineAction {
    enum class Kind : std::uint8_t { StartLoop, StartFollowthrough, Stop, Update };
    Kind kind = Kind::Update;
    EngineLevel level;  // Update only
    friend bool operator==(const EngineAction& a, const EngineAction& b) {
        return a.kind == b.kind && (a.kind != Kind::Update || (a.level.gain == b.level.gain && a.level.rate == b.level.rate));
    }
};

// At most four actions a frame.
struct EngineActions {
    std::array<EngineAction, 4> items{};
    std::size_t count = 0;
    void push(EngineAction action) { items[count++] = action; }
    const EngineAction* begin() const { return items.data(); }
    const EngineAction* end() const { return items.data() + count; }
};

// Follows one aircraft's engine: a start sound when its ignition comes on,
// a loop while it runs, a fade-out once it has spun down or the aircraft is
// gone, crashed or replaced by another.
class EngineAudioTracker {
public:
    // Live play (`replay_mode` false) hears the start of an engine that is
    // already on when first seen; a replay does not.
    EngineActions sync_with_mode(const zorv_protocol::AircraftSnapshot* aircraft, bool replay_mode);

    const std::optional<std::string>& tracked_aircraft() const { return tracked_aircraft_; }
    bool loop_playing() const { return loop_playing_; }

private:
    std::optional<std::string> tracked_aircraft_;
    bool ignition_latched_ = false;
    bool loop_playing_ = false;
};

// The own-engine channel's command for one action.
AudioCommand engine_action_command(const EngineAction& action);

// --------------------------------------------------------------- remote

inline constexpr std::size_t remote_engine_slots = 5;

struct RemoteEngineCandidate {
    std::string_view aircraft_id;  // the record's own id, valid during the sync
    std::uint32_t distance_mm = 0;
    float gain = 0.0f;
    float rate = 0.0f;
};

struct RemoteEngineAction {
    enum class Kind : std::uint8_t { Start, Stop, Update };
    Kind kind = Kind::Update;
    std::uint8_t slot = 0;
    float gain = 0.0f;  // Start and Update
    float rate = 0.0f;  // Update
    friend bool operator==(const RemoteEngineAction&, const RemoteEngineAction&) = default;
};

// Euclidean distance between two positions, rounded, at most 2^32 - 1.
std::uint32_t distance_mm(const zorv_protocol::FixedVec3& a, const zorv_protocol::FixedVec3& b);

// The remote aircraft's engine as heard by the listener, or none when it is
// not running, not flying or out of range. An engine already sounding
// (`sounding`) stays audible a little farther than a new one starts.
std::optional<RemoteEngineCandidate> remote_engine_candidate(const zorv_protocol::AircraftSnapshot& listener,
                                                             const zorv_protocol::AircraftSnapshot& aircraft,
                                                             bool sounding);

// The five nearest remote engines on their slots.
class RemoteEngineSlots {
public:
    // The actions for this frame: stops first, then an update for every
    // kept engine, a start before the update of a new one. Null records in
    // `remotes` are skipped. Valid until the next call.
    const std::vector<RemoteEngineAction>& sync(const zorv_protocol::AircraftSnapshot* listener,
                                                std::span<const zorv_protocol::AircraftSnapshot* const> remotes);

    // Aircraft id to slot.
    const std::map<std::string, std::uint8_t, std::less<>>& slots() const { return slots_; }

private:
    std::map<std::string, std::uint8_t, std::less<>> slots_;
    std::vector<RemoteEngineCandidate> candidates_;
    std::vector<RemoteEngineAction> actions_;
};

// The remote engine channel's command for one action.
AudioCommand remote_engine_action_command(const RemoteEngineAction& action);

}  // namespace zorv_client::audio
