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
    // After the spawn, every half second a notice, a chat line and a
    // rejection on the reliable lane, each saying when it was sent
    // (reliable_probes.hpp).
    bool reliable_probes = false;
};

// The faults the server can be asked for with --misbehave, each with what
// it does.
struct Fault {
    std::string_view word;
    std::string_view effect;
};
inline constexpr std::array<Fault, 30> faults = {{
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
    // The hostile faults (hostile_frames.hpp): after the spawn, frames of
    // the protocol's 16 MiB limit back to back, as fast as flow control
    // allows.
    {"long-callsigns", "after the spawn, send 16 MiB tick updates of 16 members joining, each new, with\n"
                       "                      callsigns of 1 MiB, back to back as fast as flow control allows"},
    {"huge-callsign", "the same with one member joining a frame, its callsign of 16 MiB"},
    {"long-feed-lines", "after the spawn, send tick updates of one new feed line of 16 MiB, back to back"},
    {"long-notices", "after the spawn, send notices of 16 MiB, back to back"},
    {"long-chat-lines", "after the spawn, send chat lines of 16 MiB, each new, back to back"},
    {"long-reject-codes", "after the spawn, send rejections whose unknown reason code has 16 MiB, back to back"},
    {"many-crashes", "after the spawn, send 16 MiB tick updates of aircraft_crashed signals, as many as fit,\n"
                     "                      in the most compact form the client reads, back to back"},
    {"many-joins", "the same of member_joined signals, each a new member"},
    {"many-kills", "the same of kill_confirmed signals"},
    {"many-feed-lines", "the same of feed lines of one byte, each new"},
    {"many-resets", "the same of session_reset events"},
    {"many-despawns", "the same of aircraft_despawned events"},
    {"all-at-once", "every fault from long-callsigns to many-despawns, their frames in turn on both lanes, and\n"
                    "                      each tick in full form with 4096 aircraft more as the crowd's, all firing"},
    {"many-members", "after the spawn, send 16 MiB session snapshots of members, as many as fit, in the most\n"
                     "                      compact form the client reads, back to back"},
    {"many-leaderboard-rows", "the same of leaderboards on the reliable lane, as many rows as fit"},
    {"lists-at-once", "many-members and many-leaderboard-rows at once, each on its lane"},
    {"lists-at-once-crowd", "the same, and each tick in full form with 4096 aircraft more as all-at-once's crowd"},
    {"updates-at-once-crowd", "all-at-once's frames of the update lane alone, in turn, beside its crowd: the\n"
                              "                      reliable lane free"},
}};

// The usage text, fault options included; ends with a newline.
std::string usage();

// The options from the arguments after the program name, or the message
// that says what is wrong with them. Once "--help" comes as an option,
// the rest is not read: the options say help alone.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args);

}  // namespace test_game_server
