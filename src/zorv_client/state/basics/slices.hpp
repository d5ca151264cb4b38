// Work cut into slices: a slice takes at most a number of units (a record
// of a list, an aircraft of a walk over them), and a step that runs out of
// units stops where it stands, to go on from there in the next slice. The
// frame loop reads its clock between two slices, so that no pass spends
// more than its time and one slice on applying a frame.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>

#include "zorv_client/state/basics/id_maps.hpp"

namespace zorv_client::state {

// The units one slice may still take; at least one.
class SliceBudget {
public:
    explicit SliceBudget(std::size_t units) : left_(units == 0 ? 1 : units) {}
    // Counts one unit when one is left; whether it was.
    bool take() {
        if (left_ == 0) return false;
        --left_;
        return true;
    }
    // The units not taken.
    std::size_t left() const { return left_; }

private:
    std::size_t left_;
};

// Applies `apply` to the records of `list` from `at` on, a unit each, while
// the budget lasts, moving `at` past each; whether the list is done (`at` is
// then 0 again, for the next list).
template <class List, class Apply>
bool each_record(List& list, std::size_t& at, SliceBudget& budget, Apply&& apply) {
    while (at < list.size()) {
        if (!budget.take()) return false;
        apply(list[at]);
        ++at;
    }
    at = 0;
    return true;
}

// The same over the indices of a list of `size` records.
template <class Apply>
bool each_index(std::size_t size, std::size_t& at, SliceBudget& budget, Apply&& apply) {
    while (at < size) {
        if (!budget.take()) return false;
        apply(at);
        ++at;
    }
    at = 0;
    return true;
}

// Where a walk over a map by id stands: past the entry of this id, at the
// start when none. An id, not an iterator: what the walk goes over may
// change between two of its slices (the frame loop's other steps take
// aircraft out), and the walk goes on from the next id there is.
struct IdWalk {
    std::optional<std::string> past;
};

// Calls `step(id, value)` for each entry of `map` past the walk's place, a
// unit each, while the budget lasts; whether the walk reached the end (its
// place is then the start again).
template <class Map, class Step>
bool walk_ids(Map& map, IdWalk& walk, SliceBudget& budget, Step&& step) {
    auto it = walk.past ? map.upper_bound(*walk.past) : map.begin();
    for (; it != map.end(); ++it) {
        if (!budget.take()) {
            if (it != map.begin()) walk.past = std::prev(it)->first;
            return false;
        }
        step(it->first, it->second);
    }
    walk.past.reset();
    return true;
}

// Walks `map` (in id order) beside `memory`, a map of what is remembered of
// each of its entries: the remembered entries of ids the map no longer
// holds are erased as the walk passes them, and `step(id, value, found,
// hint)` is called for each entry of the map, with the entry remembered of
// it (`found`, memory.end() when none) and the place a new one goes before
// (`hint`). Each entry of either map passed is a unit of the budget;
// whether the walk reached the end of both.
template <class Map, class Memory, class Step>
bool walk_beside(Map& map, Memory& memory, IdWalk& walk, SliceBudget& budget, Step&& step) {
    auto it = walk.past ? map.upper_bound(*walk.past) : map.begin();
    auto kept = walk.past ? memory.upper_bound(*walk.past) : memory.begin();
    const auto stop = [&] {
        if (it != map.begin()) walk.past = std::prev(it)->first;
        return false;
    };
    while (it != map.end()) {
        if (!budget.take()) return stop();
        if (kept != memory.end() && kept->first < it->first) {
            kept = memory.erase(kept);
            continue;
        }
        const bool found = kept != memory.end() && kept->first == it->first;
        const auto hint = found ? std::next(kept) : kept;
        step(it->first, it->second, found ? kept : memory.end(), hint);
        kept = hint;
        ++it;
    }
    while (kept != memory.end()) {
        if (!budget.take()) return stop();
        kept = memory.erase(kept);
    }
    walk.past.reset();
    return true;
}

}  // namespace zorv_client::state
