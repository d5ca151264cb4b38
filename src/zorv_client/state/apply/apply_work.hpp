// What applying an update frame will cost, weighed before it is applied: the
// network thread weighs each update it decodes so, and holds the frames the
// frame loop has yet to apply to a bounded time of applying them, whatever
// they hold (net/event_channel.hpp). A frame's work is the sum of its units
// of applying (update_application.hpp), each kind of unit at the time it
// takes on the machine the figures were measured on (bench_drain), in
// nanoseconds.
#pragma once

#include <cstddef>

#include "zorv_protocol/update_frames.hpp"

namespace zorv_client::state {

// The work of applying `frame` to a state holding `held_aircraft` aircraft
// (the walks over them are part of every tick and snapshot, and of a
// movement update that looks at every aircraft).
std::size_t update_apply_work(const zorv_protocol::UpdateDownlinkFrame& frame, std::size_t held_aircraft);

// The most work the updates waiting for the frame loop may hold before the
// update lane pauses: a quarter of a second of applying, so that a tick the
// server sends behind them is applied within that and the one frame the
// lane may take past it.
inline constexpr std::size_t kMaxWaitingApplyWork = 250'000'000;

}  // namespace zorv_client::state
