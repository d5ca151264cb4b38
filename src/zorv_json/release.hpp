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

// What gives the system back the whole pages within [begin, end) of a list's
// storage that its elements no longer use (platform::discard_pages), ahead
// of the storage's free: a list of a hundred megabytes would otherwise give
// all its pages back in the one step that frees it.
using PageDiscard = void (*)(void* begin, void* end);

// Lists whose storage takes at least this much give back the pages of their
// last elements as they are let go of, when a PageDiscard is given.
inline constexpr std::size_t page_discard_from_bytes = std::size_t{1} << 20;

// Frees what `value` owns, taking one of `steps` for each list element or
// map entry it destroys (what the element owns is freed first, within the
// same steps) and one for each list's storage; whether the value owns
// nothing more. With no step left it stops, `value` still valid and whole
// but for what it let go of: the elements at the ends of its lists. A long
// string or a box counts no step (one block each). The value itself is
// not destroyed. With `discard`, a long list's storage gives back its pages
// as its elements go (see PageDiscard).
template <class T>
bool release_steps(T& value, std::size_t& steps, PageDiscard discard = nullptr) {
    if constexpr (detail::owns_no_heap<T>()) {
        return true;
    } else if constexpr (std::same_as<T, std::string>) {
        if (string_heap_bytes(value) != 0) std::string().swap(value);
        return true;
    } else if constexpr (is_optional<T>::value) {
        if (!value) return true;
        if (!release_steps(*value, steps, discard)) return false;
        value.reset();
        return true;
    } else if constexpr (std::same_as<T, std::vector<bool>>) {
        T().swap(value);
        return true;
    } else if constexpr (is_vector<T>::value) {
        using Item = typename T::value_type;
        const bool long_list = discard != nullptr && value.capacity() * sizeof(Item) >= page_discard_from_bytes;
        if (!detail::owns_no_heap<Item>() || long_list) {
            const std::size_t size_before = value.size();
            const auto give_back = [&] {
                if (long_list && value.size() < size_before)
                    discard(value.data() + value.size(), value.data() + size_before);
            };
            while (!value.empty()) {
                if constexpr (!detail::owns_no_heap<Item>()) {
                    if (steps == 0 || !release_steps(value.back(), steps, discard) || steps == 0) {
                        give_back();
                        return false;
                    }
                } else if (steps == 0) {
                    give_back();
                    return false;
                }
                value.pop_back();
                --steps;
            }
            give_back();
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
                if (steps == 0 || !release_steps(value.back(), steps, discard) || steps == 0) return false;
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
            if (!release_steps(item, steps, discard)) return false;
        return true;
    } else if constexpr (is_text_map<T>::value) {
        while (!value.empty()) {
            auto last = std::prev(value.end());
            if (steps == 0 || !release_steps(last->second, steps, discard) || steps == 0) return false;
            value.erase(last);
            --steps;
        }
        return true;
    } else if constexpr (is_boxed<T>::value) {
        auto* boxed = value.operator->();  // none once moved from
        return boxed == nullptr || release_steps(*boxed, steps, discard);
    } else if constexpr (std::same_as<T, Value>) {
        // A JSON value is read whole and kept only where a record says so;
        // its parts are small next to a frame's lists.
        value = Value();
        return true;
    } else if constexpr (DescribedRecord<T>) {
        if constexpr (std::is_aggregate_v<T>) static_assert(describes_every_member<T>());
        bool done = true;
        for_each_field(value,
                       [&](std::string_view, auto& member) { done = done && release_steps(member, steps, discard); });
        return done;
    } else if constexpr (DescribedUnion<T> || DescribedKind<T>) {
        return std::visit([&](auto& alternative) { return release_steps(alternative, steps, discard); },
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
