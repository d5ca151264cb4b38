/*
 * Turns key presses and the entries of an environment variable into the same ReplayControlCommand
 * values and carries them out on a replay. Keys come in through replay_command_for_key, the
 * start-up list through replay_review_commands_from_env, and apply_replay_control_to acts on
 * either kind of input alike. For the start-up list, the label from checkpoint_label and an
 * overlay read after the command are joined into one checkpoint line. Nothing is remembered here
 * between calls: the playback, client state, camera mode and map flag are the caller's and are
 * changed by reference.
 */
#include "zorv_client/replay/review_controls.hpp"

#include <limits>

#include "zorv_assets/utf8_text.hpp"
#include "zorv_client/common/escaping.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client {

using Kind = ReplayControlCommand::Kind;

// Amounts print with a minus sign but no plus, so the list entry "scrub:+10" is labelled
// "scrub:10".
std::string ReplayControlCommand::checkpoint_label() const {
    switch (kind) {
        case Kind::Pause: return "pause";
        case Kind::Play: return "play";
        case Kind::Restart: return "restart";
        case Kind::Scrub: return "scrub:" + std::to_string(amount);
        case Kind::Step: return "step:" + std::to_string(amount);
        case Kind::Speed: return "speed:" + std::to_string(amount);
        case Kind::SpeedReset: return "speed:reset";
        case Kind::Focus: return "focus:" + std::to_string(amount);
        case Kind::CameraNext: return "camera:next";
    }
    // Reached only by a kind outside the enumerators, which gets an empty label.
    return {};
}

// From 0 the modes run 1, 3, 2 and back to 0. Mode 2 has no case of its own and shares the default
// with unknown values, so a bad mode rejoins the cycle after one command.
std::uint8_t next_camera_mode(std::uint8_t mode) {
    switch (mode) {
        case 0: return 1;
        case 1: return 3;
        case 3: return 2;
        default: return 0;
    }
}

// Returns true for CameraNext alone. apply_replay_control then resets the follow state from
// camera_mode, so the new mode must be stored before the return. Scrub, step and focus set no
// notice here.
bool apply_replay_control_to(const ReplayControlCommand& command, replay::ReplayPlayback& playback,
                             state::ClientState& state, std::uint8_t& camera_mode, bool& map_view) {
    switch (command.kind) {
        case Kind::Pause:
            playback.pause();
            state.set_notice("replay pause");
            return false;
        case Kind::Play:
            playback.play();
            state.set_notice("replay play");
            return false;
        case Kind::Restart:
            playback.restart(state);
            state.set_notice("replay restart");
            return false;
        case Kind::Scrub:
            playback.scrub_seconds(command.amount, state);
            return false;
        case Kind::Step:
            playback.step_ticks(command.amount, state);
            return false;
        case Kind::Speed:
            playback.change_speed(command.amount);
            // The label is read after the change, so the notice shows the speed now in force
            // rather than the step asked for.
            state.set_notice("replay speed " + std::string(playback.speed_label()));
            return false;
        case Kind::SpeedReset:
            playback.reset_speed();
            state.set_notice("replay speed 1x");
            return false;
        case Kind::Focus:
            playback.cycle_focus(state, command.amount);
            return false;
        case Kind::CameraNext:
            camera_mode = next_camera_mode(camera_mode);
            map_view = false;
            state.set_notice("replay camera " + std::string(camera_mode_name(camera_mode)));
            return true;
    }
    return false;
}

namespace {

// An optional sign and one or more decimal digits, within the signed 32-bit
// range, and nothing else.
std::optional<std::int32_t> parse_signed(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Covers a lone sign as well as empty text.
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Allows one more than the maximum, because the digits of "-2147483648" must pass before
        // the sign is applied. Testing after each digit also keeps the 64-bit value from
        // overflowing, however long the text is.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    // Stops an unsigned or plus-signed 2147483648; with a minus sign it has by now become the
    // minimum and fits.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Matching is exact, including case and inner spaces: "scrub:-5" gives a scrub of -5 seconds,
// while "scrub:" and "scrub: 5" fail in parse_signed and end at the final nullopt. "speed:1" is
// refused, although checkpoint_label can print it for a key command.
std::optional<ReplayControlCommand> parse_review_command(std::string_view piece) {
    if (piece == "pause") return ReplayControlCommand::pause();
    if (piece == "play") return ReplayControlCommand::play();
    if (piece == "restart") return ReplayControlCommand::restart();
    if (piece == "focus:next") return ReplayControlCommand::focus(1);
    if (piece == "focus:previous") return ReplayControlCommand::focus(-1);
    if (piece == "camera:next") return ReplayControlCommand::camera_next();
    if (piece == "speed:reset") return ReplayControlCommand::speed_reset();
    if (piece.starts_with("scrub:")) {
        if (auto seconds = parse_signed(piece.substr(6))) return ReplayControlCommand::scrub(*seconds);
    } else if (piece.starts_with("step:")) {
        if (auto ticks = parse_signed(piece.substr(5))) return ReplayControlCommand::step(*ticks);
    }
    return std::nullopt;
}

void append_hex_escape(std::string& out, char32_t c) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    do {
        hex.insert(hex.begin(), digits[c & 0xf]);
        c >>= 4;
    } while (c != 0);
    out += "\\u{" + hex + "}";
}

// The text in double quotes, with quotes, backslashes and control
// characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Each continue belongs to the for loop: it moves to the next byte and bypasses the tests
        // below the switch.
        switch (c) {
            case '\0': out += "\\0"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7f) {
            append_hex_escape(out, c);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            // U+0080 to U+009F, the second set of control characters.
            append_hex_escape(out, static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            // Bytes of other multi-byte characters arrive here one at a time and are copied in
            // order, which keeps the characters whole.
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

// One bad entry discards the commands already read, so a list is run whole or not at all. Blank
// entries are skipped: "pause,,play," gives two commands, and an empty value gives none.
std::expected<std::vector<ReplayControlCommand>, std::string> replay_review_commands_from_env(
    const Environment& environment) {
    std::vector<ReplayControlCommand> commands;
    const auto raw = environment.raw(kReplayReviewCommandsEnvVar);
    if (!raw) return commands;
    const std::string value = zorv_assets::lossy_utf8(*raw);
    // With no comma left, end becomes the size, and start then moves one past it, which ends the
    // loop. A trailing comma leaves start equal to the size, giving one last empty piece.
    for (std::size_t start = 0; start <= value.size();) {
        const std::size_t end = std::min(value.find(',', start), value.size());
        const std::string_view piece = trim_whitespace(std::string_view(value).substr(start, end - start));
        start = end + 1;
        if (piece.empty()) continue;
        auto command = parse_review_command(piece);
        if (!command)
            return std::unexpected("invalid " + std::string(kReplayReviewCommandsEnvVar) + " command " + quoted(piece) +
                                   "; expected pause, play, restart, scrub:<seconds>, step:<ticks>, focus:next, "
                                   "focus:previous, camera:next, or speed:reset");
        commands.push_back(*command);
    }
    return commands;
}

// Only the focus id goes through escaping; the label is added as given, so a caller passing text
// of its own must keep line feeds out of it.
std::string replay_review_checkpoint_line(std::string_view label, const replay::ReplayOverlay& overlay,
                                          std::uint8_t camera_mode) {
    std::string line = "replay_review_checkpoint command=";
    line += label;
    line += " tick=" + std::to_string(overlay.current_tick);
    line += overlay.playing ? " playing=true" : " playing=false";
    line += " focus=";
    // The followed aircraft's id comes from the bundle.
    if (overlay.focus) escape_controls_into(line, *overlay.focus);
    else line += "none";
    line += " camera=";
    line += camera_mode_name(camera_mode);
    return line;
}

namespace {

// Key codes without a constant in the platform's table: characters are
// their own code; keypad keys carry the scan-code bit.
constexpr std::int32_t kComma = ',';
constexpr std::int32_t kPeriod = '.';
constexpr std::int32_t kEquals = '=';
constexpr std::int32_t kMinus = '-';
constexpr std::int32_t kZero = '0';
constexpr std::int32_t kKeypadZero = platform::keys::scancode_mask | 98;

}  // namespace

// Ignoring repeats makes a held key act once. Shift matters only for the arrows, where it turns a
// scrub of 1 second into 10, and `playing` only for Space.
std::optional<ReplayControlCommand> replay_command_for_key(const platform::KeyDown& key, bool playing) {
    if (key.repeat || !key.key) return std::nullopt;
    const bool shift = (key.mods & platform::key_mods::shift) != 0;
    switch (*key.key) {
        case platform::keys::space: return playing ? ReplayControlCommand::pause() : ReplayControlCommand::play();
        case platform::keys::right: return ReplayControlCommand::scrub(shift ? 10 : 1);
        case platform::keys::left: return ReplayControlCommand::scrub(shift ? -10 : -1);
        case kPeriod: return ReplayControlCommand::step(1);
        case kComma: return ReplayControlCommand::step(-1);
        case kEquals: return ReplayControlCommand::speed(1);
        case kMinus: return ReplayControlCommand::speed(-1);
        case kZero:
        case kKeypadZero: return ReplayControlCommand::speed_reset();
        case 'e': return ReplayControlCommand::focus(1);
        case 'q': return ReplayControlCommand::focus(-1);
        case 'r': return ReplayControlCommand::restart();
        case 'v': return ReplayControlCommand::camera_next();
        default: return std::nullopt;
    }
}

}  // namespace zorv_client
