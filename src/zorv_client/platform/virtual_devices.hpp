// Software devices of the window library for tests without hardware: a
// virtual gamepad (mapped as a game controller) or flight stick (a raw
// joystick) that appears like a plugged-in device, with events, hot-plug
// and readings driven from the test.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace zorv_client::platform {

enum class VirtualDeviceKind : std::uint8_t { Gamepad, FlightStick };

struct VirtualDeviceSpec {
    VirtualDeviceKind kind = VirtualDeviceKind::Gamepad;
    std::string name;
    int axes = 6;
    int buttons = 15;
    int hats = 0;
};

class VirtualDevice {
public:
    // Plugs the device in. Initialises the joystick and game-controller
    // subsystems for as long as the device lives.
    static std::expected<VirtualDevice, std::string> attach(const VirtualDeviceSpec& spec);

    VirtualDevice(VirtualDevice&& other) noexcept;
    VirtualDevice& operator=(VirtualDevice&& other) noexcept;
    VirtualDevice(const VirtualDevice&) = delete;
    VirtualDevice& operator=(const VirtualDevice&) = delete;
    ~VirtualDevice();

    std::uint32_t instance_id() const { return instance_id_; }
    // The current device index, or -1 once unplugged.
    int device_index() const;

    // Each change takes effect at once and queues the matching events. A
    // gamepad's axes and buttons are in game-controller order; a trigger's
    // controller reading is (raw + 32768) / 2.
    void set_axis(int axis, std::int16_t value);
    void set_button(int button, bool down);
    void set_hat(int hat, std::uint8_t state);

    // Unplugs the device (also done when it goes).
    void detach();

private:
    VirtualDevice() = default;
    void release();

    void* joystick_ = nullptr;
    std::uint32_t instance_id_ = 0;
    bool attached_ = false;
};

// Drops every pending event of the window library.
void flush_window_events();

}  // namespace zorv_client::platform
