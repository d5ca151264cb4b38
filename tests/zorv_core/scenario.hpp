// A small scenario runner for the simulation: a script of commands per tick
// in, one line of state per aircraft per tick out, and a hash of the full
// state for determinism checks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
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

// FNV-1a over every field of a simulation record, walked through the
// record's description: a field added to a record and its description is
// hashed without further work, and an aggregate whose description misses a
// member does not compile.
class Hasher {
public:
    void add_u64(std::uint64_t v);
    void add_i64(std::int64_t v) { add_u64(static_cast<std::uint64_t>(v)); }
    void add_bool(bool v) { add_u64(v ? 1 : 0); }

    template <class T>
    void add(const T& value);

    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_sequence : std::false_type {};
template <class T>
struct is_sequence<std::vector<T>> : std::true_type {};
template <class T, std::size_t N>
struct is_sequence<std::array<T, N>> : std::true_type {};
}  // namespace detail

template <class T>
void Hasher::add(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        add_bool(value);
    } else if constexpr (std::is_enum_v<T>) {
        add_u64(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        add_i64(value);
    } else if constexpr (std::is_integral_v<T>) {
        add_u64(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        add_u64(value.size());
        for (char c : value) add_u64(static_cast<unsigned char>(c));
    } else if constexpr (detail::is_optional<T>::value) {
        add_bool(value.has_value());
        if (value) add(*value);
    } else if constexpr (detail::is_sequence<T>::value) {
        add_u64(value.size());
        for (const auto& item : value) add(item);
    } else if constexpr (json::DescribedRecord<T>) {
        if constexpr (std::is_aggregate_v<T>) static_assert(json::describes_every_member<T>());
        json::for_each_field(value, [this](std::string_view, const auto& member) { this->add(member); });
    } else if constexpr (json::DescribedUnion<T>) {
        const auto& alternatives = value.*(json::description<T>().member);
        add_u64(alternatives.index());
        std::visit([this](const auto& alternative) { this->add(alternative); }, alternatives);
    } else if constexpr (json::DescribedUnit<T>) {
        // no content
    } else {
        static_assert(sizeof(T) == 0, "no description for this type");
    }
}

std::uint64_t state_hash(const CoreState& state);

}  // namespace zorv_core::scenario
