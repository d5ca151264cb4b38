/*
 * Renders an audio command as one line of text: its name, then its values in parentheses. A
 * visitor picks the format by command type and shares one helper for numbers and one for channels,
 * so equal values read alike in every command.
 */
#include "zorv_client/audio/audio_command.hpp"

#include <cstdio>

namespace zorv_client::audio {

namespace {

std::string number(float value) {
    char text[32];
    // Nine significant digits are enough to tell any two finite floats apart, so 0.1f prints as
    // 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string channel_text(const VoiceChannel& c) {
    static constexpr const char* names[] = {"OwnEngine", "RemoteEngine", "BombFall", "WheelSqueak", "RemoteCrash"};
    const auto kind = static_cast<std::size_t>(c.kind);
    // The kind's numeric value indexes the table, so the names must stay in enum order. A value
    // past the end prints its number, such as "Kind5".
    std::string name = kind < std::size(names) ? names[kind] : "Kind" + std::to_string(kind);
    // Only remote engines show their slot, as in "RemoteEngine#3".
    if (c.kind == VoiceChannelKind::RemoteEngine) name += "#" + std::to_string(c.slot);
    return name;
}

}  // namespace

std::string describe_command(const AudioCommand& command) {
    struct Visitor {
        std::string operator()(const SetPaused& c) const { return std::string("SetPaused(") + (c.paused ? "true" : "false") + ")"; }
        std::string operator()(const PlayOneShot& c) const { return "PlayOneShot(" + c.key + "," + number(c.gain) + ")"; }
        std::string operator()(const PlayOnChannelReplacing& c) const {
            return "PlayOnChannelReplacing(" + c.key + "," + number(c.gain) + "," + channel_text(c.channel) + ")";
        }
        std::string operator()(const PlayOnChannelIfIdle& c) const {
            return "PlayOnChannelIfIdle(" + c.key + "," + number(c.gain) + "," + channel_text(c.channel) + ")";
        }
        std::string operator()(const StartLoop& c) const {
            // The three numbers are gain, delay and fade-in, in that order.
            return "StartLoop(" + c.key + "," + number(c.gain) + "," + number(c.delay) + "," + number(c.fade_in) + "," +
                   channel_text(c.channel) + ")";
        }
        std::string operator()(const FadeOutChannel& c) const {
            return "FadeOutChannel(" + number(c.seconds) + "," + channel_text(c.channel) + ")";
        }
        std::string operator()(const StopChannel& c) const { return "StopChannel(" + channel_text(c.channel) + ")"; }
        std::string operator()(const SetChannelTargets& c) const {
            return "SetChannelTargets(" + number(c.gain) + "," + number(c.rate) + "," + channel_text(c.channel) + ")";
        }
    };
    // The visitor has no catch-all, so a new command type needs its own overload here.
    return std::visit(Visitor{}, command);
}

}  // namespace zorv_client::audio
