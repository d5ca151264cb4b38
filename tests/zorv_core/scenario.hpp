// A small scenario runner for the simulation: a script of commands per tick
// in, one line of state per aircraft per tick out, and a hash of the full
// state for determinism checks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zorv_core/state.hpp"

namespace zorv_core::scenario {

// Commands per tick: entry i is passed to the (i + 1)-th advance_tick.
struct Script {
    std::vector<std::vector<CoreCommand>> ticks;

    // Adds a command to tick index i (0 is the first tick), growing the script.
    void at(std::size_t tick_index, CoreCommand command);
};

// "t=<tick> id=<id> alive=.. pos=x,y,z vel=.. att=.. rate=.. ..." for one
// aircraft after a tick.
std::string aircraft_line(std::uint64_t tick, const CoreAircraftState& aircraft);
// "t=<tick> event=<name> ..." for one event.
std::string event_line(std::uint64_t tick, const CoreEvent& event);

// Runs every tick of the script (and `extra_ticks` more with no commands),
// handing each output line to `sink`: the tick's events, then one line per
// aircraft record.
void run(CoreState& state, const Script& script, std::size_t extra_ticks,
         const std::function<void(const std::string&)>& sink);

// FNV-1a over every field of the state.
class Hasher {
public:
    void add_u64(std::uint64_t v);
    void add_i64(std::int64_t v) { add_u64(static_cast<std::uint64_t>(v)); }
    void add_bool(bool v) { add_u64(v ? 1 : 0); }
    void add(const Vec3& v);
    void add(const Attitude& a);
    void add(const AircraftBasis& b);
    void add(const CoreAircraftState& a);
    void add(const CoreEvent& e);
    void add(const CoreState& s);
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

std::uint64_t state_hash(const CoreState& state);

}  // namespace zorv_core::scenario
