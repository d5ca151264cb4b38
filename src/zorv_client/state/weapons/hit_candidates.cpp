#include "zorv_client/state/weapons/hit_candidates.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "zorv_client/state/basics/core_bridge.hpp"

namespace zorv_client::state {

namespace {

using zorv_protocol::AircraftOrientationBasis;
using zorv_protocol::FixedVec3;

std::int64_t magnitude(std::int32_t v) { return v < 0 ? -std::int64_t{v} : std::int64_t{v}; }

// Cells of 65.536 m a side: a screen (some 15 m from the aircraft) lies in
// one to eight of them, a tracer's step (some 17 m) in one to eight.
constexpr int kCellShift = 16;
constexpr std::int64_t kCellSide = std::int64_t{1} << kCellShift;
// A screen over more cells than this on an axis is looked at by every
// tracer instead of being entered in each.
constexpr std::int64_t kMostCellsPerAxis = 4;
// Up to this many candidates every tracer looks at all of them: the index
// would cost more than it spares.
constexpr std::size_t kIndexedFrom = 16;

std::int64_t cell_of(std::int64_t coordinate) { return coordinate >> kCellShift; }

// No cell has this key (a key uses 63 bits).
constexpr std::uint64_t kNoCell = ~std::uint64_t{0};

// The table place a cell's key starts its search at.
std::size_t slot_of(std::uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return static_cast<std::size_t>(key);
}

// Cells within 2^20 of the origin on every axis (coordinates within 2^36 mm).
std::uint64_t cell_key(std::int64_t x, std::int64_t y, std::int64_t z) {
    constexpr std::int64_t offset = std::int64_t{1} << 20;
    const auto part = [](std::int64_t c) { return static_cast<std::uint64_t>(c + offset) & ((1u << 21) - 1); };
    return part(x) << 42 | part(y) << 21 | part(z);
}

// The largest relative coordinate magnitude at which every body coordinate
// along these axes stays within the hit test's reach: |axis . relative| /
// 1,000,000 stays below the reach while the axis's summed magnitudes times
// the largest relative magnitude do. Within it the exact test may work out
// the body coordinates an axis at a time.
std::int64_t hit_test_reach_limit(const AircraftOrientationBasis& basis) {
    std::int64_t widest = 0;
    for (const FixedVec3* axis : {&basis.right, &basis.forward, &basis.up})
        widest = std::max(widest, magnitude(axis->x) + magnitude(axis->y) + magnitude(axis->z));
    constexpr std::int64_t reach = core_bridge::hit_test_reach_mm * 1'000'000;
    return widest == 0 ? std::numeric_limits<std::int64_t>::max() : (reach - 1) / widest;
}

// The largest summed magnitude of an axis the screen vouches for: a unit
// axis sums to at most sqrt 3 times 1,000,000.
constexpr std::int64_t kWidestScreenedAxis = 2'000'000;

// The half side of a cube around the aircraft that a step no longer than
// kScreenedStepMm, lying wholly outside it, cannot hit; -1 for axes too far
// from square (or too long) to tell. A cheap screen before the body
// coordinates: most tracers of a step pass far from most aircraft.
//
// Where no coordinate of the exact test saturates (the relative points, the
// body coordinates, their difference and the boxes' offsets all within 32
// bits), body coordinates are A r truncated, A the axes over 1,000,000 and r
// the world offset: the body segment lies within sqrt 3 of A r, and |A r|
// >= sqrt(l) |r|, l at most the least eigenvalue of the axes' Gram matrix
// (Gershgorin's bound). The hit test rounds each slab's entry and exit to a
// millionth of the segment, so a body segment farther than m = 4 d /
// 1,000,000 + 1 from every box (d its longest body extent, at most w s /
// 1,000,000 + 2 for a step of s and axes whose summed magnitudes reach w)
// misses them all; every such point lies within R + sqrt 3 m of the
// origin, R the boxes' farthest corner. A segment outside the cube of half
// side (R + sqrt 3 (m + 1)) / sqrt(l) has every point farther than that.
//
// Where something saturates, the step misses whatever the screen says: a
// relative point saturates only 2^31 mm out, which puts one body coordinate
// of both ends at least sqrt(l / 3) 2^31 - w s / 1,000,000 (some 7.8e8 mm)
// out on the same side; a body coordinate or a box offset saturates only
// near 2^31, and the other end lies within w s / 1,000,000 + 2 (some 7.2e7
// mm) of it. Either way both ends lie beyond the boxes on one body axis by
// far more than the slab test's rounding reaches, and their difference never
// saturates. So the screen holds for a step anywhere in the world.
std::int64_t hit_screen_half_side(const AircraftOrientationBasis& basis) {
    const std::array<const FixedVec3*, 3> axes = {&basis.right, &basis.forward, &basis.up};
    double least = std::numeric_limits<double>::infinity();
    std::int64_t widest = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        double row = 0.0;
        for (std::size_t j = 0; j < 3; ++j) {
            const double gram = (static_cast<double>(axes[i]->x) * axes[j]->x +
                                 static_cast<double>(axes[i]->y) * axes[j]->y +
                                 static_cast<double>(axes[i]->z) * axes[j]->z) /
                                1e12;
            row += i == j ? gram : -std::fabs(gram);
        }
        least = std::min(least, row);
        widest = std::max(widest, magnitude(axes[i]->x) + magnitude(axes[i]->y) + magnitude(axes[i]->z));
    }
    // Far from square, too long, or a basis the bound cannot vouch for.
    if (!(least >= 0.5) || widest > kWidestScreenedAxis) return -1;
    const double longest_body_extent = static_cast<double>(widest) * static_cast<double>(kScreenedStepMm) / 1e6 + 2.0;
    const double slack = 4.0 * longest_body_extent / 1e6 + 1.0;
    const double sqrt3 = 1.7320508075688772;
    const double half_side = (static_cast<double>(core_bridge::hit_box_radius_mm()) + sqrt3 * (slack + 1.0)) /
                             std::sqrt(least - 1e-9);
    return static_cast<std::int64_t>(std::ceil(half_side)) + 2;
}

// a / b rounded down and up, b > 0; in 64 bits where `a` fits them (the
// quotient then does). The quotients here are coordinates, far inside 64
// bits either way.
std::int64_t floor_div(__int128 a, std::int64_t b) {
    if (a >= INT64_MIN && a <= INT64_MAX) {
        const auto n = static_cast<std::int64_t>(a);
        const std::int64_t q = n / b;
        return q * b > n ? q - 1 : q;
    }
    const __int128 q = a / b;
    return static_cast<std::int64_t>(q * b > a ? q - 1 : q);
}
std::int64_t ceil_div(__int128 a, std::int64_t b) { return -floor_div(-a, b); }

}  // namespace

std::int64_t largest_magnitude(const FixedVec3& v) {
    return std::max({magnitude(v.x), magnitude(v.y), magnitude(v.z)});
}

HitCandidate HitCandidate::of(const std::string& aircraft_id, const zorv_protocol::AircraftSnapshot& record) {
    const AircraftOrientationBasis basis = record.orientation_basis();
    return {&aircraft_id, record.position, basis, hit_test_reach_limit(basis), hit_screen_half_side(basis)};
}

TracerBox TracerBox::of(const FixedVec3& start, const FixedVec3& end) {
    TracerBox box{};
    box.start = {start.x, start.y, start.z};
    box.end = {end.x, end.y, end.z};
    for (std::size_t a = 0; a < 3; ++a) {
        box.low[a] = std::min(box.start[a], box.end[a]);
        box.high[a] = std::max(box.start[a], box.end[a]);
        box.step = std::max(box.step, box.high[a] - box.low[a]);
    }
    return box;
}

bool TracerBox::passes_clear_of(const HitCandidate& c) const {
    const std::int64_t half_side = c.screen;
    if (half_side < 0 || step > kScreenedStepMm) return false;
    const std::int64_t p[3] = {c.position.x, c.position.y, c.position.z};
    for (std::size_t a = 0; a < 3; ++a)
        if (low[a] - p[a] > half_side || high[a] - p[a] < -half_side) return true;
    return false;
}

// ------------------------------------------------------------ the index

void HitCandidateIndex::build(std::span<const HitCandidate> candidates) {
    all_.clear();
    for (std::uint32_t i = 0; i < candidates.size(); ++i) all_.push_back(i);
    cells_.clear();
    slots_.clear();
    always_.clear();
    if (all_.size() <= kIndexedFrom) return;
    for (std::uint32_t i = 0; i < candidates.size(); ++i) {
        const HitCandidate& c = candidates[i];
        const std::int64_t p[3] = {c.position.x, c.position.y, c.position.z};
        std::array<std::int64_t, 3> first{}, last{};
        bool spread = c.screen < 0;
        for (std::size_t a = 0; a < 3 && !spread; ++a) {
            first[a] = cell_of(p[a] - c.screen);
            last[a] = cell_of(p[a] + c.screen);
            spread = last[a] - first[a] >= kMostCellsPerAxis;
        }
        if (spread) {
            always_.push_back(i);
            continue;
        }
        for (std::int64_t x = first[0]; x <= last[0]; ++x)
            for (std::int64_t y = first[1]; y <= last[1]; ++y)
                for (std::int64_t z = first[2]; z <= last[2]; ++z) cells_.push_back({cell_key(x, y, z), i});
    }
    std::ranges::sort(cells_);
    std::size_t occupied = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) occupied += i == 0 || cells_[i].cell != cells_[i - 1].cell;
    slots_.assign(std::bit_ceil(std::max<std::size_t>(2 * occupied, 16)), Slot{kNoCell, 0, 0});
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t begin = 0, end = 0; begin < cells_.size(); begin = end) {
        for (end = begin + 1; end < cells_.size() && cells_[end].cell == cells_[begin].cell;) ++end;
        std::size_t at = slot_of(cells_[begin].cell) & mask;
        while (slots_[at].cell != kNoCell) at = (at + 1) & mask;
        slots_[at] = {cells_[begin].cell, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
    }
}

void HitCandidateIndex::look_up(std::int64_t x, std::int64_t y, std::int64_t z) {
    ++lookups_;
    if (slots_.empty()) return;
    const std::uint64_t key = cell_key(x, y, z);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = slot_of(key) & mask; slots_[at].cell != kNoCell; at = (at + 1) & mask) {
        if (slots_[at].cell != key) continue;
        for (std::uint32_t i = slots_[at].begin; i < slots_[at].end; ++i) found_.push_back(cells_[i].candidate);
        return;
    }
}

std::span<const std::uint32_t> HitCandidateIndex::near(const TracerBox& box) {
    lookups_ = 0;
    // Every candidate: too few to index, or a step longer than any advance.
    if (all_.size() <= kIndexedFrom || box.step > kScreenedStepMm) return all_;
    found_.clear();
    // A candidate whose screen the step meets is entered in the cell of the
    // meeting point (its coordinates rounded down), which the walk below
    // looks up: along the axis the step runs farthest, a slice of cells at a
    // time, the cells of the other two axes that the step's points in the
    // slice reach, their coordinates rounded outwards.
    std::size_t a = 0;
    for (std::size_t k = 1; k < 3; ++k)
        if (box.high[k] - box.low[k] > box.high[a] - box.low[a]) a = k;
    const std::size_t others[2] = {(a + 1) % 3, (a + 2) % 3};
    const bool forward = box.start[a] <= box.end[a];
    const std::array<std::int64_t, 3>& s = forward ? box.start : box.end;
    const std::array<std::int64_t, 3>& e = forward ? box.end : box.start;
    const std::int64_t run = e[a] - s[a];
    const std::int64_t first_slice = cell_of(s[a]), last_slice = cell_of(e[a]);
    for (std::int64_t slice = first_slice; slice <= last_slice; ++slice) {
        // The points whose coordinate on `a` rounds down into the slice.
        const std::int64_t from = std::max(s[a], slice * kCellSide);
        const std::int64_t to = std::min(e[a], (slice + 1) * kCellSide);
        std::array<std::int64_t, 3> first{}, last{};
        first[a] = last[a] = slice;
        for (const std::size_t k : others) {
            std::int64_t lo = box.low[k], hi = box.high[k];
            // A step within one slice reaches its whole box there.
            if (run > 0 && first_slice != last_slice) {
                const __int128 at_from = static_cast<__int128>(from - s[a]) * (e[k] - s[k]);
                const __int128 at_to = static_cast<__int128>(to - s[a]) * (e[k] - s[k]);
                lo = std::max(lo, s[k] + floor_div(std::min(at_from, at_to), run));
                hi = std::min(hi, s[k] + ceil_div(std::max(at_from, at_to), run));
            }
            first[k] = cell_of(lo);
            last[k] = cell_of(hi);
        }
        for (std::int64_t x = first[0]; x <= last[0]; ++x)
            for (std::int64_t y = first[1]; y <= last[1]; ++y)
                for (std::int64_t z = first[2]; z <= last[2]; ++z) look_up(x, y, z);
    }
    found_.insert(found_.end(), always_.begin(), always_.end());
    std::ranges::sort(found_);
    found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
    return found_;
}

}  // namespace zorv_client::state
