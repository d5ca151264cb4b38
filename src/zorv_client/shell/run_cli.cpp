/*
 * Chooses one job from the command line and turns its outcome into the exit status. run_cli looks
 * for a sign-in callback before it parses options, then answers help, version or the SDL smoke
 * test, and otherwise moves the parsed configuration into run_client. Failures go to the error
 * stream, with their text passed through escape_controls so that control characters from paths or
 * messages do not act on the terminal.
 */
#include "zorv_client/shell/run_cli.hpp"

#include <variant>

#include "zorv_client/auth/native_auth_callback.hpp"
#include "zorv_client/auth/callback_handoff.hpp"
#include "zorv_client/config/parse_args.hpp"
#include "zorv_client/config/usage_text.hpp"
#include "zorv_client/platform/sdl_smoke.hpp"
#include "zorv_client/common/deployment.hpp"
#include "zorv_client/common/escaping.hpp"
#include "zorv_client/shell/run_client.hpp"

namespace zorv_client {

namespace {

const std::string program(deployment::program_name);

// Both messages go to the error stream, so a hand-off run writes nothing to standard output.
int hand_off(const std::string& url, const Environment& env, std::ostream& err) {
    auto stored = cli::store_native_auth_callback(url, env);
    if (!stored) {
        err << program << ": failed to store native auth callback: " << escape_controls(stored.error()) << '\n';
        return 1;
    }
    err << program << ": native auth callback stored for running client at " << escape_controls(stored->native())
        << '\n';
    return 0;
}

int smoke_load_sdl(std::ostream& out, std::ostream& err) {
    if (auto loaded = platform::smoke_load_window_library(); !loaded) {
        err << program << ": SDL load smoke failed: " << escape_controls(loaded.error()) << '\n';
        return 1;
    }
    out << program << " SDL load smoke ok\n";
    return 0;
}

}  // namespace

int run_cli(std::span<const std::string> args, const Environment& env, std::ostream& out, std::ostream& err) {
    // A sign-in callback (or the browser's rejection of one) anywhere after
    // the program path makes this a hand-off run; the options beside it are
    // ignored.
    for (std::size_t i = 1; i < args.size(); ++i) {
        // The first matching argument decides; later ones are not looked at.
        if (auth::is_native_auth_handoff_url(args[i])) return hand_off(args[i], env, err);
    }

    auto parsed = config::parse_args(args, env);
    if (!parsed) {
        // Usage after a mistake goes to the error stream with status 1, while help that was asked
        // for goes to standard output with status 0.
        err << program << ": " << escape_controls(parsed.error().message()) << '\n'
            << '\n'
            << config::usage_text() << '\n';
        return 1;
    }
    if (std::holds_alternative<config::ShowHelp>(*parsed)) {
        out << config::usage_text() << '\n';
        return 0;
    }
    if (std::holds_alternative<config::ShowVersion>(*parsed)) {
        out << program << ' ' << deployment::client_version << '\n';
        return 0;
    }
    if (std::holds_alternative<config::SmokeLoadSdl>(*parsed)) return smoke_load_sdl(out, err);

    // std::get throws for any other alternative, so a new kind of parse result needs its own
    // return above this line. The configuration is moved out, and parsed must not be used
    // afterwards.
    auto ran = run_client(std::move(std::get<config::ClientConfig>(*parsed)), env, out, err);
    if (!ran) {
        err << program << ": " << escape_controls(ran.error().message()) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace zorv_client
