/*
 * Plugs software joysticks into SDL and drives their readings. A successful attach leaves the
 * returned VirtualDevice owning a subsystem reference, an attached device and an open handle,
 * which detach gives back; the destructor and move assignment go through it too. The setters push
 * one value and update SDL at once. A device is remembered by its instance id, because its index
 * can shift when other devices come or go.
 */
#include "zorv_client/platform/virtual_devices.hpp"

#include <SDL.h>

#include <utility>

#include "zorv_client/platform/sdl_error.hpp"

namespace zorv_client::platform {

namespace {

constexpr Uint32 subsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

SDL_Joystick* as_joystick(void* handle) { return static_cast<SDL_Joystick*>(handle); }

}  // namespace

std::expected<VirtualDevice, std::string> VirtualDevice::attach(const VirtualDeviceSpec& spec) {
    // SDL counts subsystem starts, so each device holds its own reference, matched by one
    // SDL_QuitSubSystem on either failure path below or in detach.
    if (SDL_InitSubSystem(subsystems) != 0) return sdl_error();
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(spec.kind == VirtualDeviceKind::Gamepad ? SDL_JOYSTICK_TYPE_GAMECONTROLLER
                                                                             : SDL_JOYSTICK_TYPE_FLIGHT_STICK);
    desc.naxes = static_cast<Uint16>(spec.axes);
    desc.nbuttons = static_cast<Uint16>(spec.buttons);
    desc.nhats = static_cast<Uint16>(spec.hats);
    desc.name = spec.name.c_str();
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        // The text is copied before the cleanup, since later SDL calls may replace the stored
        // error.
        std::string error = SDL_GetError();
        SDL_QuitSubSystem(subsystems);
        return std::unexpected(error);
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) {
        std::string error = SDL_GetError();
        SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(subsystems);
        return std::unexpected(error);
    }
    VirtualDevice device;
    device.joystick_ = joystick;
    device.instance_id_ = static_cast<std::uint32_t>(SDL_JoystickInstanceID(joystick));
    device.attached_ = true;
    return device;
}

// The id is copied but not cleared in the source; with attached_ false its device_index gives -1
// and its destructor does nothing.
VirtualDevice::VirtualDevice(VirtualDevice&& other) noexcept
    : joystick_(std::exchange(other.joystick_, nullptr)),
      instance_id_(other.instance_id_),
      attached_(std::exchange(other.attached_, false)) {}

VirtualDevice& VirtualDevice::operator=(VirtualDevice&& other) noexcept {
    if (this != &other) {
        // Without this the device held so far would stay plugged in, with its handle and subsystem
        // reference lost.
        release();
        joystick_ = std::exchange(other.joystick_, nullptr);
        instance_id_ = other.instance_id_;
        attached_ = std::exchange(other.attached_, false);
    }
    return *this;
}

VirtualDevice::~VirtualDevice() { release(); }

int VirtualDevice::device_index() const {
    if (!attached_) return -1;
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (static_cast<std::uint32_t>(SDL_JoystickGetDeviceInstanceID(i)) == instance_id_) return i;
    }
    return -1;
}

void VirtualDevice::set_axis(int axis, std::int16_t value) {
    if (joystick_ == nullptr) return;
    SDL_JoystickSetVirtualAxis(as_joystick(joystick_), axis, value);
    SDL_JoystickUpdate();
}

void VirtualDevice::set_button(int button, bool down) {
    if (joystick_ == nullptr) return;
    SDL_JoystickSetVirtualButton(as_joystick(joystick_), button, down ? SDL_PRESSED : SDL_RELEASED);
    SDL_JoystickUpdate();
}

void VirtualDevice::set_hat(int hat, std::uint8_t state) {
    if (joystick_ == nullptr) return;
    SDL_JoystickSetVirtualHat(as_joystick(joystick_), hat, state);
    SDL_JoystickUpdate();
}

void VirtualDevice::detach() {
    if (!attached_) return;
    // The index is looked up while attached_ is still true, as device_index answers -1 afterwards.
    int index = device_index();
    if (joystick_ != nullptr) SDL_JoystickClose(as_joystick(joystick_));
    joystick_ = nullptr;
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    attached_ = false;
    SDL_QuitSubSystem(subsystems);
}

void VirtualDevice::release() { detach(); }

void flush_window_events() {
    // Pumping first brings input still waiting in the system into the queue, so that the flush
    // drops it too.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace zorv_client::platform
