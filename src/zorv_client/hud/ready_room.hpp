// The ready room, shown while the player is in a session without an
// aircraft: a panel in the top-left corner with the two sides (the own side
// marked), the selected spawn field and its slots, the busiest enemy-held
// field and the score; and a hint band along the bottom with the deploy
// text and the keys for side, field and map zoom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorv_client/hud/text_fit.hpp"
#include "zorv_client/hud/widgets.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_client::hud {

using zorv_protocol::WorldRuntimeFieldSnapshot;
using zorv_protocol::WorldRuntimeSideSnapshot;

struct ReadyRoomView {
    std::span<const WorldRuntimeSideSnapshot> sides;   // in wire order
    std::span<const WorldRuntimeFieldSnapshot> fields;  // in wire order
    // The side of the local player's roster entry; none without a local
    // player id, without its entry or without a side.
    std::optional<std::string_view> local_side_id;
    // The field shown as selected, or none.
    const WorldRuntimeFieldSnapshot* selected_field = nullptr;
};

// The side names up to this many characters decide whether a name is
// blank (white space only): a name that is white space for its first 256
// characters counts as blank and the side is shown by its id. Real names
// are tens of characters; the bound keeps a name of megabytes of blanks
// from being walked every frame.
inline constexpr std::size_t side_name_blank_check_characters = 256;

// Texts built from the server's names take at most `max_characters`
// characters (the drawing passes the most its row can show): only what is
// kept of a name is read.

// "NONE", or the field's name upper-cased with " DOWN" when it is out of
// service.
std::string selected_field_label(const WorldRuntimeFieldSnapshot* selected,
                                 std::size_t max_characters = unlimited_characters);
// "NO FIELD", "RUNWAY DOWN", "OPEN" or "SLOTS <available>/<capacity> OPEN|FULL".
std::string ready_room_field_status_line(const WorldRuntimeFieldSnapshot* selected);
// A field of another side than the player's with aircraft on it.
bool field_is_active_enemy(std::optional<std::string_view> local_side_id, const WorldRuntimeFieldSnapshot& field);
// "<FIELD> <count> ON FIELD" for the enemy field with the most aircraft
// (the last of equals), or none. One walk of the fields.
std::optional<std::string> ready_room_activity_line(const ReadyRoomView& view,
                                                    std::size_t max_characters = unlimited_characters);
// "<SIDE> <kills>" per side, two spaces apart; none without sides. The
// walk of the sides ends where the line is full.
std::optional<std::string> session_score_line(std::span<const WorldRuntimeSideSnapshot> sides,
                                              std::size_t max_characters = unlimited_characters);
// The selected field is in service, has spawn slots and none is free.
bool selected_field_is_full(const WorldRuntimeFieldSnapshot* selected);

// Every row is cut to the panel's width; a name is read only as far as
// its row can show.
Result draw_ready_room_panel(Canvas& canvas, const LayoutContext& layout, const ReadyRoomView& view);
// The deploy text runs at most to the screen's right edge; the part of a
// field name past it is neither read nor drawn.
Result draw_ready_room_hint_band(Canvas& canvas, const LayoutContext& layout,
                                 const WorldRuntimeFieldSnapshot* selected, std::uint8_t map_zoom_level);

}  // namespace zorv_client::hud
