// A small program around the input devices for tests through a real
// process: it plugs in the virtual devices named on the command line, starts
// the input devices with the process environment (so the input log writes to
// standard output and its files), feeds hand-built controller events, and
// prints the device status.
//
//   input_probe [--pad NAME] [--stick NAME] [--controller-events N]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/input/input_devices.hpp"
#include "zorv_client/platform/game_devices.hpp"
#include "zorv_client/platform/sdl_events.hpp"
#include "zorv_client/platform/virtual_devices.hpp"

namespace {

using namespace zorv_client;

int usage() {
    std::fputs("usage: input_probe [--pad NAME] [--stick NAME] [--controller-events N]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<platform::VirtualDeviceSpec> specs;
    int controller_events = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (arg == "--pad") {
            specs.push_back({platform::VirtualDeviceKind::Gamepad, value, 6, 15, 0});
        } else if (arg == "--stick") {
            specs.push_back({platform::VirtualDeviceKind::FlightStick, value, 4, 12, 1});
        } else if (arg == "--controller-events") {
            controller_events = std::atoi(value.c_str());
        } else {
            return usage();
        }
    }

    std::vector<platform::VirtualDevice> plugged;
    for (const auto& spec : specs) {
        auto device = platform::VirtualDevice::attach(spec);
        if (!device) {
            std::fprintf(stderr, "input_probe: cannot attach %s: %s\n", spec.name.c_str(), device.error().c_str());
            return 1;
        }
        plugged.push_back(std::move(*device));
    }
    platform::flush_window_events();

    auto library = platform::make_sdl_game_device_library();
    input::InputDevices devices(*library, Environment::process());
    input::InputState state;
    devices.prime_input_state(state);
    std::printf("probe_status=%s\n", devices.take_status_message().value_or("-").c_str());

    std::uint32_t instance = devices.active_controller_instance().value_or(0);
    for (int i = 0; i < controller_events; ++i) {
        platform::ControllerAxisMotion motion{instance, platform::ControllerAxis::LeftX, static_cast<std::int16_t>(i)};
        devices.handle_event(motion, state, render_target::RenderTarget());
    }
    std::fflush(stdout);
    return 0;
}
