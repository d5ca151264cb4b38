// account_gate_probe: runs the start-up's sign-in step (the keychain, the
// account window with its resume, login and account gate screens) in a
// process of its own, on whatever video driver SDL_VIDEODRIVER names, so
// that tests can read its report lines on standard error.
//
//   account_gate_probe --account-api URL --security PATH --open PATH
//                      [--access-token TOKEN] [--time-limit-ms N]
//                      [--script "STAGE=EVENT,EVENT;STAGE=EVENT..."]
//
// A script step queues its events at the first frame of its stage (resume,
// login, handoff, ready, manage) after the earlier steps ran. Events:
// key:NAME (escape, return, tab, f10, up, down, backspace, or one
// character), text:TEXT, quit. Standard output gets one line per stage
// entered ("stage=NAME shown=0|1 window=WxH") and the end
// ("probe_result=signed_in access_token=..." or "probe_result=quit").
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdl_script.hpp"
#include "zorv_client/gates/account_window.hpp"
#include "zorv_client/platform/child_process.hpp"
#include "zorv_client/platform/video.hpp"

namespace {

using namespace zorv_client;

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(separator, at);
        if (end == std::string::npos) end = text.size();
        if (end > at) parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

bool push_event(const std::string& event) {
    namespace keys = platform::keys;
    if (event == "quit") {
        zorv_client::testing::push_quit();
        return true;
    }
    if (event.starts_with("text:")) {
        zorv_client::testing::push_text(event.substr(5));
        return true;
    }
    if (!event.starts_with("key:")) return false;
    const std::string name = event.substr(4);
    const std::pair<const char*, std::int32_t> named[] = {
        {"escape", keys::escape}, {"return", keys::return_key}, {"tab", keys::tab},       {"f10", keys::f10},
        {"up", keys::up},         {"down", keys::down},         {"backspace", keys::backspace},
    };
    for (const auto& [word, code] : named) {
        if (name == word) {
            zorv_client::testing::push_key(code);
            return true;
        }
    }
    if (name.size() != 1) return false;
    zorv_client::testing::push_key(static_cast<unsigned char>(name[0]));
    return true;
}

int fail(const std::string& message) {
    std::cerr << "account_gate_probe: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    gates::AccountGateConfig config;
    gates::KeychainAccess keychain{std::make_shared<platform::SystemSecretCommandRunner>()};
    std::string open_program;
    std::optional<std::string> access_token;
    std::vector<std::pair<std::string, std::vector<std::string>>> steps;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--account-api") {
            config.account_api_base_url = value;
            config.callback.auth_base_url = value;
        } else if (flag == "--security") {
            keychain.security_program = value;
        } else if (flag == "--open") {
            open_program = value;
        } else if (flag == "--access-token") {
            access_token = value;
        } else if (flag == "--time-limit-ms") {
            const std::chrono::milliseconds limit(std::atoi(value.c_str()));
            config.time_limits = auth::AccountTimeLimits{limit, limit};
        } else if (flag == "--script") {
            for (const auto& step : split(value, ';')) {
                const auto equals = step.find('=');
                if (equals == std::string::npos) return fail("bad script step " + step);
                steps.emplace_back(step.substr(0, equals), split(step.substr(equals + 1), ','));
            }
        } else {
            return fail("unknown option " + flag);
        }
    }
    config.website_links = auth::WebsiteAccountLinks("https://www.skarnveil.test");

    gates::GateServices services = gates::GateServices::system(layout::LayoutContext{0});
    if (!open_program.empty()) services.browser.programs.open = open_program;
    std::size_t next = 0;
    std::string last_stage;
    services.on_frame = [&](const gates::WindowFrame& frame) {
        if (frame.stage != last_stage) {
            const canvas::Size size = frame.window.window_size();
            std::cout << "stage=" << frame.stage << " shown=" << (frame.window_shown ? 1 : 0)
                      << " window=" << size.width << "x" << size.height << "\n"
                      << std::flush;
            last_stage = std::string(frame.stage);
        }
        if (next < steps.size() && steps[next].first == frame.stage) {
            for (const auto& event : steps[next].second) {
                if (!push_event(event)) std::cerr << "account_gate_probe: unknown event " << event << "\n";
            }
            ++next;
        }
    };

    auto result = gates::run_signin_step(config, std::move(access_token), keychain, services);
    if (!result) return fail(result.error().message());
    if (result->quit) {
        std::cout << "probe_result=quit\n";
    } else {
        std::cout << "probe_result=signed_in access_token=" << result->access_token.value_or("") << "\n";
    }
    return 0;
}
