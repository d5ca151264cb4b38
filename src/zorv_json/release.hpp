// Letting go of a decoded value a bounded step at a time. A frame of a
// million small records takes tens of milliseconds to free, more than a
// pass of the frame loop may spend on anything; released in steps, each
// call frees at most a given number of list elements, the last ones first,
// and the next call goes on where it stopped. The walk follows the
// descriptions of describe.hpp, as the weighing does (weigh.hpp), so every
// described record is released without a walk of its own.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "zorv_json/boxed.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_json/value.hpp"
#include "zorv_json/weigh.hpp"

namespace zorv_protocol::json {

// Frees what `value` owns, taking one of `steps` for each list element or
// map entry it destroys (what the element owns is freed first, within the
// same steps) and one for each list's storage; whether the value owns
// nothing more. With no step left it stops, `value` still valid and whole
// but for what it let go of: the elements at the ends of its lists. A long
// string or a box counts no step (one block each). The value itself is
// not destroyed.
template <class T>
bool release_steps(T& value, std::size_t& steps) {
    if constexpr (detail::owns_no_heap<T>()) {
        return true;
    } else if constexpr (std::same_as<T, std::string>) {
        if (string_heap_bytes(value) != 0) std::string().swap(value);
        return true;
    } else if constexpr (is_optional<T>::value) {
        if (!value) return true;
        if (!release_steps(*value, steps)) return false;
        value.reset();
        return true;
    } else if constexpr (is_vector<T>::value) {
        using Item = typename T::value_type;
        if constexpr (!detail::owns_no_heap<Item>()) {
            while (!value.empty()) {
                if (steps == 0 || !release_steps(value.back(), steps) || steps == 0) return false;
                value.pop_back();
                --steps;
            }
        }
        if (value.capacity() == 0) return true;
        if (steps == 0) return false;
        T().swap(value);
        --steps;
        return true;
    } else if constexpr (is_kept_list<T>::value) {
        // The kept elements as a list's; what was passed over (a text and
        // its index) goes with the list's storage, in the last step.
        using Item = typename T::value_type;
        if constexpr (!detail::owns_no_heap<Item>()) {
            while (!value.empty()) {
                if (steps == 0 || !release_steps(value.back(), steps) || steps == 0) return false;
                value.pop_back();
                --steps;
            }
        }
        if (owned_heap_bytes(value) == 0) return true;
        if (steps == 0) return false;
        value = T();
        --steps;
        return true;
    } else if constexpr (is_std_array<T>::value) {
        for (auto& item : value)
            if (!release_steps(item, steps)) return false;
        return true;
    } else if constexpr (is_text_map<T>::value) {
        while (!value.empty()) {
            auto last = std::prev(value.end());
            if (steps == 0 || !release_steps(last->second, steps) || steps == 0) return false;
            value.erase(last);
            --steps;
        }
        return true;
    } else if constexpr (is_boxed<T>::value) {
        auto* boxed = value.operator->();  // none once moved from
        return boxed == nullptr || release_steps(*boxed, steps);
    } else if constexpr (std::same_as<T, Value>) {
        // A JSON value is read whole and kept only where a record says so;
        // its parts are small next to a frame's lists.
        value = Value();
        return true;
    } else if constexpr (DescribedRecord<T>) {
        if constexpr (std::is_aggregate_v<T>) static_assert(describes_every_member<T>());
        bool done = true;
        for_each_field(value, [&](std::string_view, auto& member) { done = done && release_steps(member, steps); });
        return done;
    } else if constexpr (DescribedUnion<T> || DescribedKind<T>) {
        return std::visit([&](auto& alternative) { return release_steps(alternative, steps); },
                          value.*(description<T>().member));
    } else if constexpr (DescribedText<T>) {
        // Held as its own type (a word, a code); what it owns is a short
        // text at most.
        return true;
    } else {
        static_assert(sizeof(T) == 0, "no JSON description for this type");
    }
}

}  // namespace zorv_protocol::json
