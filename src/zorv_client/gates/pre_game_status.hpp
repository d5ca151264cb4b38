// The eight status lines of the pre-game panels (the update gate, the
// server retry screen) and their drawing: one panel, a title line and seven
// smaller lines, each cut to the panel's width.
#pragma once

#include <array>
#include <string>
#include <variant>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/hud/layout_metrics.hpp"

namespace zorv_client::gates {

struct NativePreGameGateState {
    struct UpdateBlocked {
        std::string title;
        std::string installed_version;
        std::string latest_version;
        std::string required_version;
        std::string protocol_line;
        std::string platform_line;
        std::string action_hint;
        std::string detail;
        friend bool operator==(const UpdateBlocked&, const UpdateBlocked&) = default;
    };
    struct ServerUnavailable {
        std::string reason;
        friend bool operator==(const ServerUnavailable&, const ServerUnavailable&) = default;
    };
    std::variant<UpdateBlocked, ServerUnavailable> value;
};

using PreGameLines = std::array<std::string, 8>;

PreGameLines native_pre_game_gate_lines(const NativePreGameGateState& state);

// Clears the frame, draws the panel and the lines (upper-cased, cut to the
// panel's text width) at the active render target's sizes.
canvas::Result draw_pre_game_status(canvas::Canvas& canvas, const layout::LayoutContext& layout,
                                    const PreGameLines& lines);

}  // namespace zorv_client::gates
