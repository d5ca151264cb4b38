// The 3D view's legend box in the top-left corner: which world it draws and
// the keys for map, camera and look.
#pragma once

#include <string_view>

#include "zorv_client/hud/widgets.hpp"

namespace zorv_client::hud {

inline constexpr std::string_view world_legend_hint = "TAB MAP  V CAM  J/L/K/U HOME/END LOOK";

Result draw_world_legend(Canvas& canvas, const LayoutContext& layout, std::string_view title, std::string_view hint);

}  // namespace zorv_client::hud
