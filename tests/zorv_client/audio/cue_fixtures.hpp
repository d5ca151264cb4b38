// Aircraft records for the cue tests and a sink that records the commands
// the cues send.
#pragma once

#include <string>
#include <vector>

#include "zorv_client/audio/audio_command.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::audio_test {

// Lets a cue test write its input and expected output in a few words. A test sets the fields of a
// Plane, turns them into a snapshot with record() and hands that to the cues together with a
// RecordingSink. The sink keeps what it receives in order, and take() gives it back as text for
// comparison.
struct Plane {
    std::string id = "p1";
    bool ignition = false;
    std::int32_t spool = 0;
    std::uint16_t throttle = 0;
    zorv_protocol::FixedVec3 position{};
    zorv_protocol::FixedVec3 velocity{};
    bool spawned = true;
    bool fatal = false;
    bool crashed = false;

    zorv_protocol::AircraftSnapshot record() const {
        zorv_protocol::AircraftSnapshot a;
        a.aircraft_id = id;
        a.is_spawned = spawned;
        a.ignition_on = ignition;
        a.engine_spool_power_milli = spool;
        a.controls.throttle = throttle;
        a.position = position;
        a.linear_velocity = velocity;
        a.status.fatal = fatal;
        a.status.crashed = crashed;
        return a;
    }
};

class RecordingSink final : public audio::AudioCommandSink {
public:
    bool send(const audio::AudioCommand& command) override {
        commands.push_back(command);
        return true;
    }
    // The commands sent since the last call, as text.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        for (const auto& c : commands) out.push_back(audio::describe_command(c));
        // Emptying the list limits each take() to one step of a test; otherwise earlier commands
        // would turn up in the next comparison.
        commands.clear();
        return out;
    }
    std::vector<audio::AudioCommand> commands;
};

}  // namespace zorv_client::audio_test
