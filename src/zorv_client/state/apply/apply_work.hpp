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

// The most work the updates the frame loop holds (waiting, under way or
// being let go of) may weigh before the update lane pauses: a tenth of a
// second of applying. The heaviest frames weigh more alone: while one is
// applied the lane decodes nothing, so that on one core the decoding of
// the next does not take the application's time, and a reliable message,
// which waits only for the frame under way, waits for one frame's
// application at most.
inline constexpr std::size_t kMaxWaitingApplyWork = 100'000'000;

}  // namespace zorv_client::state
