/*
 * Names camera modes through a fixed table.
 */
#include "zorv_client/common/camera_mode.hpp"

#include <array>

namespace zorv_client {

std::string_view camera_mode_name(std::uint8_t mode) {
    static constexpr std::array<std::string_view, 4> names{"CHASE", "BOMB", "POV", "FOCUS"};
    // Modes from 4 up never index the table.
    return mode < names.size() ? names[mode] : names[0];
}

}  // namespace zorv_client
