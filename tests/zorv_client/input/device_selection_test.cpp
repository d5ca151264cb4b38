/*
 * Checks how an input device is classified from its name and its raw-joystick flag, and how the
 * preferred one is picked from several. The two name tests feed device_class, whose result sets
 * the preference number, and take_preferred draws candidates by that preference.
 */
#include "zorv_client/input/device_selection.hpp"

#include <gtest/gtest.h>

namespace zorv_client::input {
namespace {

// The two name tests are independent of each other: "reWASD virtual stick" satisfies both, and a
// plain controller or an empty name satisfies neither. Letter case does not matter, as "YOKE" and
// "Joystick" show.
TEST(DeviceSelection, NameTests) {
    struct Case {
        std::string_view name;
        bool flight, generic;
    };
    const Case cases[] = {
        {"Thrustmaster T.16000M Joystick", true, false},
        {"Logitech Extreme 3D", false, false},
        {"Saitek X52 HOTAS", true, false},
        {"CH Pro Pedals", true, false},
        {"Honeycomb Alpha Flight Controls YOKE", true, false},
        {"Flight Stick", true, false},
        {"Xbox Wireless Controller", false, false},
        {"Steam Virtual Gamepad", false, true},
        {"ViGEm Bus Pad", false, true},
        {"XInput Controller #1", false, true},
        {"vJoy Device", false, true},
        {"DS4Windows Pad", false, true},
        {"reWASD virtual stick", true, true},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name_looks_like_flight_device(c.name), c.flight) << c.name;
        EXPECT_EQ(name_looks_virtual_or_generic_xinput(c.name), c.generic) << c.name;
    }
}

TEST(DeviceSelection, ClassesAndPreferences) {
    struct Case {
        InputDeviceCandidate candidate;
        DeviceClass device_class;
        int preference;
        std::string_view word;
    };
    // The raw flag outranks the name, so "Gamepad" becomes a raw joystick. A flight word in turn
    // outranks "Virtual", which keeps "Virtual STICK" at 25 instead of 10.
    const Case cases[] = {
        {{"Gamepad", 0, true}, DeviceClass::RawJoystick, 30, "raw_joystick"},
        {{"Mapped Stick", 0, false}, DeviceClass::FlightController, 25, "flight_controller"},
        {{"Virtual STICK", 0, false}, DeviceClass::FlightController, 25, "flight_controller"},
        {{"PS4 Controller", 0, false}, DeviceClass::Controller, 20, "controller"},
        {{"vigem pad", 0, false}, DeviceClass::VirtualOrXinputController, 10, "virtual_or_xinput_controller"},
    };
    for (const Case& c : cases) {
        DeviceClass k = device_class(c.candidate);
        EXPECT_EQ(k, c.device_class) << c.candidate.device_name;
        EXPECT_EQ(device_preference(k), c.preference) << c.candidate.device_name;
        EXPECT_EQ(device_class_word(k), c.word) << c.candidate.device_name;
    }
}

TEST(DeviceSelection, CandidateName) {
    struct Case {
        std::optional<std::string> controller, joystick;
        std::string name;
    };
    // The controller name normally wins. The joystick name replaces it only when that one looks
    // like a flight device and the controller name does not. With neither name, the index passed
    // in (3) supplies the text.
    const Case cases[] = {
        {"Pad", "Pad Raw", "Pad"},
        {"Pad", std::nullopt, "Pad"},
        {std::nullopt, "Raw", "Raw"},
        {"Generic Gamepad", "T-Flight Hotas", "T-Flight Hotas"},
        {"Mapped Joystick", "T-Flight Hotas", "Mapped Joystick"},
        {std::nullopt, std::nullopt, "input device 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(candidate_name(c.controller, c.joystick, 3), c.name);
}

TEST(DeviceSelection, PreferenceThenLowestIndex) {
    std::vector<InputDeviceCandidate> candidates = {
        {"Steam Pad", 0, false}, {"Pad B", 2, false}, {"Pad A", 1, false}, {"Rudder", 4, false}, {"Box", 5, true}};
    // Each call must remove the candidate it returns, and an empty list must yield nothing, or
    // this loop would not end.
    std::vector<std::uint32_t> order;
    while (auto next = take_preferred(candidates)) order.push_back(next->device_index);
    // The raw "Box" goes first with 30, then "Rudder" with 25. The two pads tie at 20, so index 1
    // precedes 2 although it stands later in the list, and "Steam Pad" comes last with 10 despite
    // having the lowest index.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{5, 4, 1, 2, 0}));
}

}  // namespace
}  // namespace zorv_client::input
