// The camera mode of the game view: an unsigned 8-bit number shared by the
// frame loop, the replay controls and the diagnostics.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorv_client {

// "CHASE", "BOMB", "POV", "FOCUS" for camera modes 0 to 3; "CHASE" for any
// other number.
std::string_view camera_mode_name(std::uint8_t mode);

}  // namespace zorv_client
