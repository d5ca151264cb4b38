/*
 * Implements the game device interfaces on the window library. A caller starts a subsystem, counts
 * the devices, asks about them by index and opens one, which yields a handle that reads its live
 * state. Each handle owns one library resource and gives it back in its destructor, so handles
 * cannot be copied. Failures to start, count or open come back as the library's error text, while
 * absent names and out-of-range joystick inputs come back as none.
 */
#include <SDL.h>

#include <string>

#include "zorv_client/platform/game_devices.hpp"
#include "zorv_client/platform/sdl_error.hpp"

namespace zorv_client::platform {

namespace {

// Copies the text, since the library keeps ownership of the strings it returns; the null check
// matters because a std::string cannot be built from null.
std::optional<std::string> optional_text(const char* text) {
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

std::string version_text(const SDL_version& v) { return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch); }

// Any value other than GameController selects the plain joystick subsystem.
Uint32 init_flag(DeviceSubsystem subsystem) {
    return subsystem == DeviceSubsystem::GameController ? SDL_INIT_GAMECONTROLLER : SDL_INIT_JOYSTICK;
}

// One successful start, paired with one stop. The library counts starts per subsystem, so two of
// these for the same flag keep it running until both are gone. It has to outlive the devices
// opened under it, because the last stop closes them.
class SdlSubsystem final : public SubsystemHandle {
public:
    explicit SdlSubsystem(Uint32 flag) : flag_(flag) {}
    ~SdlSubsystem() override { SDL_QuitSubSystem(flag_); }
    SdlSubsystem(const SdlSubsystem&) = delete;
    SdlSubsystem& operator=(const SdlSubsystem&) = delete;

private:
    Uint32 flag_;
};

// Owns one open of a controller. Opening the same device twice raises a count inside the library,
// so each handle closes exactly once.
class SdlController final : public ControllerHandle {
public:
    explicit SdlController(SDL_GameController* controller) : controller_(controller) {}
    ~SdlController() override { SDL_GameControllerClose(controller_); }
    SdlController(const SdlController&) = delete;
    SdlController& operator=(const SdlController&) = delete;

    std::uint32_t instance_id() const override {
        // The joystick is borrowed from the controller and must not be closed here. Its instance
        // id matches the one in controller events, whereas a device index can change as devices
        // come and go.
        return static_cast<std::uint32_t>(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_)));
    }
    std::optional<std::string> name() const override { return optional_text(SDL_GameControllerName(controller_)); }
    std::int16_t axis(ControllerAxis axis) const override {
        return SDL_GameControllerGetAxis(controller_, static_cast<SDL_GameControllerAxis>(axis));
    }
    bool button(ControllerButton button) const override {
        return SDL_GameControllerGetButton(controller_, static_cast<SDL_GameControllerButton>(button)) != 0;
    }

private:
    SDL_GameController* controller_;
};

// The library reports a failed count as a negative number. Cast directly, -1 would become
// 4294967295 and let nearly every index through the range checks below; as 0 it rejects them all.
std::uint32_t non_negative(int count) { return count < 0 ? 0 : static_cast<std::uint32_t>(count); }

class SdlJoystick final : public JoystickHandle {
public:
    explicit SdlJoystick(SDL_Joystick* joystick) : joystick_(joystick) {}
    ~SdlJoystick() override { SDL_JoystickClose(joystick_); }
    SdlJoystick(const SdlJoystick&) = delete;
    SdlJoystick& operator=(const SdlJoystick&) = delete;

    std::uint32_t instance_id() const override { return static_cast<std::uint32_t>(SDL_JoystickInstanceID(joystick_)); }
    std::optional<std::string> name() const override { return optional_text(SDL_JoystickName(joystick_)); }
    std::uint32_t axis_count() const override { return non_negative(SDL_JoystickNumAxes(joystick_)); }
    std::uint32_t button_count() const override { return non_negative(SDL_JoystickNumButtons(joystick_)); }
    std::uint32_t hat_count() const override { return non_negative(SDL_JoystickNumHats(joystick_)); }
    std::optional<std::int16_t> axis(std::uint32_t index) const override {
        // The library returns 0 for a bad index, which is also a centred axis, so the check is
        // what tells the two apart. With 4 axes, index 3 is read and 4 gives none.
        if (index >= axis_count()) return std::nullopt;
        return SDL_JoystickGetAxis(joystick_, static_cast<int>(index));
    }
    std::optional<bool> button(std::uint32_t index) const override {
        if (index >= button_count()) return std::nullopt;
        return SDL_JoystickGetButton(joystick_, static_cast<int>(index)) != 0;
    }
    std::optional<std::uint8_t> hat(std::uint32_t index) const override {
        if (index >= hat_count()) return std::nullopt;
        return SDL_JoystickGetHat(joystick_, static_cast<int>(index));
    }

private:
    SDL_Joystick* joystick_;
};

class SdlGameDeviceLibrary final : public GameDeviceLibrary {
public:
    DeviceLibraryVersions versions() const override {
        // The first version is asked of the library at run time, the second is fixed by the
        // headers at build time; they can differ when the library is linked dynamically.
        SDL_version linked;
        SDL_GetVersion(&linked);
        SDL_version compiled;
        SDL_VERSION(&compiled);
        return {version_text(linked), version_text(compiled), std::string(SDL_GetRevision())};
    }

    std::optional<std::string> hint(const std::string& name) const override {
        return optional_text(SDL_GetHint(name.c_str()));
    }

    std::expected<std::unique_ptr<SubsystemHandle>, std::string> init_subsystem(DeviceSubsystem subsystem) override {
        Uint32 flag = init_flag(subsystem);
        // The handle is made only after a successful start, so a failed one is not matched by a
        // stop.
        if (SDL_InitSubSystem(flag) != 0) return sdl_error();
        return std::make_unique<SdlSubsystem>(flag);
    }

    // The subsystem makes no difference to the count: controllers and joysticks share one device
    // list, and is_game_controller tells which indices can be opened as controllers.
    std::expected<int, std::string> device_count(DeviceSubsystem) override {
        int count = SDL_NumJoysticks();
        if (count < 0) return sdl_error();
        return count;
    }

    bool is_game_controller(int device_index) override { return SDL_IsGameController(device_index) == SDL_TRUE; }

    std::optional<std::string> controller_name_for_index(int device_index) override {
        return optional_text(SDL_GameControllerNameForIndex(device_index));
    }

    std::optional<std::string> joystick_name_for_index(int device_index) override {
        return optional_text(SDL_JoystickNameForIndex(device_index));
    }

    std::optional<std::string> guid_text_for_index(int device_index) override {
        // A bad index would otherwise give an all-zero GUID, which reads like a real answer.
        if (device_index < 0 || device_index >= SDL_NumJoysticks()) return std::nullopt;
        // Room for 32 hexadecimal digits and the closing NUL.
        char text[33] = {};
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device_index), text, sizeof text);
        return std::string(text);
    }

    std::expected<std::unique_ptr<ControllerHandle>, std::string> open_controller(int device_index) override {
        SDL_GameController* controller = SDL_GameControllerOpen(device_index);
        if (controller == nullptr) return sdl_error();
        return std::make_unique<SdlController>(controller);
    }

    std::expected<std::unique_ptr<JoystickHandle>, std::string> open_joystick(int device_index) override {
        SDL_Joystick* joystick = SDL_JoystickOpen(device_index);
        if (joystick == nullptr) return sdl_error();
        return std::make_unique<SdlJoystick>(joystick);
    }
};

}  // namespace

// Starts nothing in the library; devices can be counted and opened once init_subsystem has
// succeeded and while its handle lives.
std::unique_ptr<GameDeviceLibrary> make_sdl_game_device_library() { return std::make_unique<SdlGameDeviceLibrary>(); }

}  // namespace zorv_client::platform
