/*
 * Turns the command line into Options, or into a message about the first problem found, and builds
 * the usage text. parse_options() walks the arguments once, checking numbers as it meets them, and
 * judges the listen address, the fault word and the required paths after the loop, when later
 * arguments can no longer change them. The fault table in the header feeds both the usage text and
 * the check of --misbehave, so a fault added there appears in both.
 */
#include "options.hpp"

#include <algorithm>
#include <charconv>

#include "firing_fleet.hpp"
#include "hostile_frames.hpp"
#include "limits.hpp"

namespace test_game_server {

// The faults' effects name the fleets' numbers.
static_assert(StormOverField::aircraft_count == 1000 && Crowd::aircraft_count == 1000 && Crowd::ahead_mm == 80'000 &&
                  Crowd::largest_count == 4096 && FiringFleet::growth == 5,
              "the fire-storm, crowd and all-at-once faults' effects in options.hpp name the fleets' numbers");
// The effects are plain text that cannot follow the constants. A changed constant stops the build
// here until the wording is changed with it.
static_assert(HostileFrame::long_callsigns_per_frame == 16 && limits::max_frame_body_bytes == 16 * limits::mebibyte,
              "the hostile faults' effects in options.hpp name their frames' numbers");

namespace {

constexpr int max_seconds = 24 * 3600;

std::string single_quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::expected<int, std::string> seconds(std::string_view name, std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars stops at the first character that is not part of the number, so the end is
    // compared too: "30s" parses as 30 but leaves the "s" and is refused. An empty text or a
    // number too large for int gives an error, and 86401 parses but exceeds the maximum.
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > max_seconds)
        return std::unexpected(std::string(name) + " takes whole seconds from 1 to " + std::to_string(max_seconds) +
                               ", not " + single_quoted(text));
    return value;
}

std::expected<int, std::string> port_number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Zero is allowed here, unlike in seconds(). The value is an int, so that -1 and 65536 are
    // parsed and then refused by the range.
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535)
        return std::unexpected("--port takes a port number from 0 to 65535, not " + single_quoted(text));
    return value;
}

}  // namespace

std::string usage() {
    std::string text =
        "usage: test_game_server --listen 127.0.0.1|::1 [--port PORT] --cert-out PATH --transcript PATH\n"
        "                        [--summary PATH] [--dev-auth-fixture] [--misbehave FAULT]\n"
        "                        [--time-limit SECONDS] [--bomb-drop SECONDS] [--head-on] [--reliable-probes]\n"
        "       test_game_server --help\n"
        "Every client that connects flies as a pilot of the one session, on side_a and side_b in turn (or on\n"
        "the side its join asks for). The transcript and summary of the n-th pilot to join are PATH.n from\n"
        "the second on, for the first " + std::to_string(limits::max_recorded_pilots) +
        " pilots; a client that never joins has none. A run removes the PATH.n\n"
        "files of the runs before it. The server ends once every client has gone, or at the time limit.\n"
        "  --port PORT          the UDP port to listen on; 0, the default, takes a free one\n"
        "  --bomb-drop SECONDS  the first pilot's aircraft drops a bomb SECONDS after a second pilot spawned\n"
        "  --head-on            the two sides' pilots are placed 1.6 km apart over the middle between the home\n"
        "                       fields, flying at each other, not above their own fields\n"
        "  --reliable-probes    after the spawn, every half second a notice, a chat line and a rejection, each\n"
        "                       saying \"probe-N-sent-at-T\" with T the steady clock in ns when it was sent\n"
        "faults:\n";
    // Each effect starts in its column, two spaces at least after its
    // word; after a word too long for that, on the next line.
    constexpr std::size_t column = 22;
    for (const Fault& fault : faults) {
        text += "  " + std::string(fault.word);
        // With the column at 22, "mute" gets 16 spaces, and "finish-update-lane", of 18
        // characters, still fits with two. The 21 of "updates-at-once-crowd" do not, so its effect
        // goes to the next line. Testing this first also keeps the unsigned subtraction below from
        // wrapping for longer words.
        if (2 + fault.word.size() + 2 > column) text += "\n" + std::string(column, ' ');
        else text.append(column - 2 - fault.word.size(), ' ');
        text += std::string(fault.effect) + "\n";
    }
    return text;
}

std::expected<Options, std::string> parse_options(std::span<const std::string_view> args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view name = args[i];
        // Help counts where the loop meets it: a problem in an earlier argument is returned first,
        // and right after an option that takes a value, --help is that value. Fresh options are
        // returned, so nothing read before it shows, and the required paths are not asked for.
        if (name == "--help") {
            Options help;
            help.help = true;
            return help;
        }
        if (name == "--dev-auth-fixture" || name == "--head-on" || name == "--reliable-probes") {
            (name == "--head-on"           ? options.head_on
             : name == "--reliable-probes" ? options.reliable_probes
                                           : options.dev_auth_fixture) = true;
            continue;
        }
        // Null for the options that take a number as well as for an unknown name. The test below
        // tells them apart before a value is asked for, so an unknown name at the end is reported
        // as unknown, not as lacking a value.
        std::string* text = name == "--listen"       ? &options.listen
                            : name == "--cert-out"   ? &options.cert_out
                            : name == "--transcript" ? &options.transcript
                            : name == "--summary"    ? &options.summary
                            : name == "--misbehave"  ? &options.misbehave
                                                     : nullptr;
        if (!text && name != "--port" && name != "--time-limit" && name != "--bomb-drop")
            return std::unexpected("unknown option " + single_quoted(name));
        if (i + 1 >= args.size()) return std::unexpected(std::string(name) + " needs a value");
        const std::string_view value = args[++i];
        if (text) {
            // Empty text stands for "not set" in the options, so an empty value let through here
            // would look like an option left out.
            if (value.empty()) return std::unexpected(std::string(name) + " needs a non-empty value");
            *text = std::string(value);
            continue;
        }
        if (name == "--port") {
            auto port = port_number(value);
            if (!port) return std::unexpected(port.error());
            options.port = *port;
            continue;
        }
        auto count = seconds(name, value);
        if (!count) return std::unexpected(count.error());
        if (name == "--time-limit") options.time_limit_seconds = *count;
        else options.bomb_drop_seconds = *count;
    }
    // Checked on the final value: when an option comes twice the last one counts, and the default
    // address passes.
    if (options.listen != "127.0.0.1" && options.listen != "::1")
        return std::unexpected("--listen takes 127.0.0.1 or ::1 (loopback only), not " + single_quoted(options.listen));
    if (!options.misbehave.empty() && std::ranges::find(faults, options.misbehave, &Fault::word) == faults.end()) {
        std::string words;
        for (const Fault& fault : faults) words += (words.empty() ? "" : ", ") + std::string(fault.word);
        return std::unexpected("--misbehave takes one of " + words + ", not " + single_quoted(options.misbehave));
    }
    if (options.cert_out.empty()) return std::unexpected(std::string("--cert-out is required"));
    if (options.transcript.empty()) return std::unexpected(std::string("--transcript is required"));
    return options;
}

}  // namespace test_game_server
