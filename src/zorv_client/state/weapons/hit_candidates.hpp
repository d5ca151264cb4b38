// The aircraft that the client's tracers can strike in one step, and the
// cheap tests that tell a tracer's step from an aircraft it cannot reach
// before the exact hit test: a screen around each aircraft, and an index of
// the screens by where they lie, so that a tracer looks only at the aircraft
// near its step instead of every aircraft of the session, wherever the
// tracer is and however fast it flies.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::state {

// The longest step (largest coordinate difference of its ends) the screen
// is worked out for: the longest one advance of a projectile makes (a
// velocity component of at most 2^31 mm/s over 60), so that every step is
// screened.
inline constexpr std::int64_t kScreenedStepMm = (std::int64_t{1} << 31) / 60 + 1;

// The largest of the coordinates' magnitudes.
std::int64_t largest_magnitude(const zorv_protocol::FixedVec3& v);

// An aircraft a tracer can strike in this step.
struct HitCandidate {
    const std::string* aircraft_id;
    zorv_protocol::FixedVec3 position;
    zorv_protocol::AircraftOrientationBasis basis;
    // The largest magnitude of a point relative to the aircraft within
    // which every body coordinate along these axes stays inside the hit
    // test's reach, so that the exact test may work them out an axis at a
    // time.
    std::int64_t reach_limit;
    // The half side of the cube around the aircraft that a step no longer
    // than kScreenedStepMm, lying wholly outside it, cannot hit; -1 where
    // the axes are too far from square (or too long) to tell.
    std::int64_t screen;

    static HitCandidate of(const std::string& aircraft_id, const zorv_protocol::AircraftSnapshot& record);
};

// A tracer's step as the screen and the index read it: its two ends, the
// box around them and its longest coordinate difference.
struct TracerBox {
    std::array<std::int64_t, 3> start, end;
    std::array<std::int64_t, 3> low, high;
    std::int64_t step;

    static TracerBox of(const zorv_protocol::FixedVec3& start, const zorv_protocol::FixedVec3& end);

    // Whether the step certainly misses the candidate: it lies wholly
    // outside the candidate's screen.
    bool passes_clear_of(const HitCandidate& candidate) const;
};

// The candidates of one step, indexed by the cells of a grid that their
// screens overlap. A query returns, in ascending order, every candidate
// whose screen the step does not pass clear of, and some that it does: the
// caller tests each as it would test them all, so that the first hit stays
// the same. A query looks up the cells along the step, not every cell of
// its box, so that a long step costs cells in proportion to its length.
// The storage is kept from one step to the next.
class HitCandidateIndex {
public:
    void build(std::span<const HitCandidate> candidates);

    // The places in the built candidates that a step in `box` may strike.
    // Holds until the next call.
    std::span<const std::uint32_t> near(const TracerBox& box);

    // The cells the last query looked up.
    std::size_t last_lookups() const { return lookups_; }

private:
    struct Entry {
        std::uint64_t cell;
        std::uint32_t candidate;
        friend auto operator<=>(const Entry&, const Entry&) = default;
    };
    // Where the entries of one cell lie in `cells_`, found by hashing its
    // key: open addressing, a power-of-two table at most half full.
    struct Slot {
        std::uint64_t cell;
        std::uint32_t begin, end;
    };

    // Appends the candidates entered in the cell.
    void look_up(std::int64_t x, std::int64_t y, std::int64_t z);

    std::vector<std::uint32_t> all_;     // every place, in order
    std::vector<Entry> cells_;           // sorted
    std::vector<Slot> slots_;            // a slot per occupied cell, and empty ones
    std::vector<std::uint32_t> always_;  // no screen, or one over too many cells
    std::vector<std::uint32_t> found_;
    std::size_t lookups_ = 0;
};

}  // namespace zorv_client::state
