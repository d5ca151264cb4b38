// The command line of the test game server.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace test_game_server {

struct Options {
    // --help: the usage on standard output, and nothing else.
    bool help = false;
    std::string listen = "127.0.0.1";
    int port = 0;  // 0: a free port the system picks
    std::string cert_out;
    std::string transcript;
    std::string summary;  // empty: no message summary
    bool dev_auth_fixture = false;
    // The two sides' pilots are placed flying at each other over the middle
    // of the map, not above their home fields.
    bool head_on = false;
    std::string misbehave;  // empty: behave
    int time_limit_seconds = 30;
    // Once a second pilot has spawned, the first pilot's aircraft drops a
    // bomb this many seconds later; none: no bomb but the pilots' own.
    std::optional<int> bomb_drop_seconds;
};

// The faults the server can be asked for with --misbehave, each with what
// it does.
struct Fault {
    std::string_view word;
    std::string_view effect;
};
inline constexpr std::array<Fault, 12> faults = {{
    {"wrong-certificate", "present a certificate other than the one written to --cert-out"},
    {"unknown-lane", "open the update lane with an unknown lane name"},
    {"mute", "answer nothing, not even the handshake"},
    {"silent", "open no lanes after the handshake"},
    {"finish-update-lane", "after the spawn, finish the update lane and send a notice"},
    {"zero-length-frame", "after the spawn, send a zero-length reliable frame"},
    {"bad-json", "after the spawn, send a reliable frame that is not JSON"},
    {"huge-length", "after the spawn, send an update frame length past the cap"},
    {"close", "after the spawn, close the connection"},
    {"flood", "after the spawn, send movement updates naming 3000 aircraft as fast as flow control allows"},
    {"fire-storm", "after the spawn, send each tick in full form with 1000 aircraft more in a block over the map\n"
                   "                      in front of the pilot, each firing 5 rounds and 5 bombs a tick"},
    {"crowd", "after the spawn, send each tick in full form with 1000 aircraft more all at one point 80 m\n"
              "                      ahead of the pilot, flying as it flies, each firing 5 rounds and 5 bombs a tick"},
}};

// The usage text, fault options included; ends with a newline.
std::string usage();

// The options from the arguments after the program name, or the message
// that says what is wrong with them. Once "--help" comes as an option,
// the rest is not read: the options say help alone.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args);

}  // namespace test_game_server
