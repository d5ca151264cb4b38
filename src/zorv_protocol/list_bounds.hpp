// How much of the server's lists the client keeps. The lists whose records
// the session model keeps past the frame are held as the model keeps them
// (json::KeptList, each list's rule beside its record); this is what their
// rules share. The session model's limits (state_limits.hpp) are these
// figures, so that a list holds no less than applying it keeps, and little
// more.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorv_protocol {

// The longest id the client keeps (player, aircraft, side, field, slot and
// profile ids): a record naming a longer one is not kept.
inline constexpr std::size_t most_kept_id_bytes = 128;

// Whether the id is at most most_kept_id_bytes long.
constexpr bool id_fits(std::string_view id) { return id.size() <= most_kept_id_bytes; }
// Whether the id is none or fits.
inline bool optional_id_fits(const std::optional<std::string>& id) { return !id || id_fits(*id); }

}  // namespace zorv_protocol
