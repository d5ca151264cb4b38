// The messages from the main thread to the mixer, and the channel a voice
// plays on. Gains are linear (1.0 is the sample's level), rates are speed
// factors, times are seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zorv_client::audio {

enum class VoiceChannelKind : std::uint8_t {
    OwnEngine = 0,     // the own aircraft's engine, or the followed one in a replay
    RemoteEngine = 1,  // one per slot
    BombFall = 2,
    WheelSqueak = 3,
    RemoteCrash = 4,
};

struct VoiceChannel {
    VoiceChannelKind kind = VoiceChannelKind::OwnEngine;
    std::uint8_t slot = 0;  // meaningful for RemoteEngine only

    // Kinds equal and, for remote engines only, slots equal.
    bool matches(const VoiceChannel& other) const {
        return kind == other.kind && (kind != VoiceChannelKind::RemoteEngine || slot == other.slot);
    }
    friend bool operator==(const VoiceChannel&, const VoiceChannel&) = default;
};

inline constexpr VoiceChannel own_engine_channel{VoiceChannelKind::OwnEngine, 0};
inline constexpr VoiceChannel bomb_fall_channel{VoiceChannelKind::BombFall, 0};
inline constexpr VoiceChannel wheel_squeak_channel{VoiceChannelKind::WheelSqueak, 0};
inline constexpr VoiceChannel remote_crash_channel{VoiceChannelKind::RemoteCrash, 0};
constexpr VoiceChannel remote_engine_channel(std::uint8_t slot) { return {VoiceChannelKind::RemoteEngine, slot}; }

struct SetPaused {
    bool paused = false;
    friend bool operator==(const SetPaused&, const SetPaused&) = default;
};
// A non-looping voice without a channel.
struct PlayOneShot {
    std::string key;
    float gain = 1.0f;
    friend bool operator==(const PlayOneShot&, const PlayOneShot&) = default;
};
// Removes every voice on the channel, then adds a non-looping one on it.
struct PlayOnChannelReplacing {
    std::string key;
    float gain = 1.0f;
    VoiceChannel channel;
    friend bool operator==(const PlayOnChannelReplacing&, const PlayOnChannelReplacing&) = default;
};
// Adds a non-looping voice on the channel only while nothing plays on it.
struct PlayOnChannelIfIdle {
    std::string key;
    float gain = 1.0f;
    VoiceChannel channel;
    friend bool operator==(const PlayOnChannelIfIdle&, const PlayOnChannelIfIdle&) = default;
};
// A looping voice that waits `delay`, then fades in over `fade_in`. On a
// remote engine channel it first removes the loops already there.
struct StartLoop {
    std::string key;
    float gain = 1.0f;
    float delay = 0.0f;
    float fade_in = 0.0f;
    VoiceChannel channel;
    friend bool operator==(const StartLoop&, const StartLoop&) = default;
};
struct FadeOutChannel {
    float seconds = 0.0f;
    VoiceChannel channel;
    friend bool operator==(const FadeOutChannel&, const FadeOutChannel&) = default;
};
struct StopChannel {
    VoiceChannel channel;
    friend bool operator==(const StopChannel&, const StopChannel&) = default;
};
// Target gain and rate of the looping voices on the channel.
struct SetChannelTargets {
    float gain = 1.0f;
    float rate = 1.0f;
    VoiceChannel channel;
    friend bool operator==(const SetChannelTargets&, const SetChannelTargets&) = default;
};

using AudioCommand = std::variant<SetPaused, PlayOneShot, PlayOnChannelReplacing, PlayOnChannelIfIdle, StartLoop,
                                  FadeOutChannel, StopChannel, SetChannelTargets>;

// One line naming the command and its fields, for logs and test messages.
std::string describe_command(const AudioCommand& command);

}  // namespace zorv_client::audio

namespace zorv_client::audio {

// Where the sound cues send their commands: the mixer's command ring, or a
// recorder in tests. False when the command was dropped; callers ignore it.
class AudioCommandSink {
public:
    virtual ~AudioCommandSink() = default;
    virtual bool send(const AudioCommand& command) = 0;
};

}  // namespace zorv_client::audio
