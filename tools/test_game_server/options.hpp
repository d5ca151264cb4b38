// The command line of the test game server.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace test_game_server {

struct Options {
    std::string listen = "127.0.0.1";
    std::string cert_out;
    std::string transcript;
    std::string summary;  // empty: no message summary
    bool dev_auth_fixture = false;
    std::string misbehave;  // empty: behave
    int time_limit_seconds = 30;
};

inline constexpr std::string_view usage =
    "usage: test_game_server --listen 127.0.0.1|::1 --cert-out PATH --transcript PATH [--summary PATH]\n"
    "                        [--dev-auth-fixture] [--misbehave WORD] [--time-limit SECONDS]\n";

// The options from the arguments after the program name, or the message
// that says what is wrong with them.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args);

}  // namespace test_game_server
