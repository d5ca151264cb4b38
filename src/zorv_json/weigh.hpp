// What a decoded value weighs in memory: its own object and every heap
// block it owns, all the way down (the text of a long string, the elements
// of a list and what each of them owns, a boxed value, the entries of a
// map), each block counted at the size a general-purpose allocator gives
// it. The walk follows the descriptions of describe.hpp, so every described
// record is weighed without a walk of its own; it is linear in what the
// value holds and allocates nothing.
//
// A frame's bytes on the wire say little of this: `["",""]` is eight bytes
// of JSON and a record of eighty in memory, and a list's capacity may be
// twice its length.
#pragma once

#include <climits>
#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zorv_json/boxed.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_json/value.hpp"

namespace zorv_protocol::json {

// The bookkeeping word an allocator keeps before each block, and the step
// and least size of its blocks: glibc's malloc on a 64-bit machine (others
// are alike).
inline constexpr std::size_t heap_block_header_bytes = 8;
inline constexpr std::size_t heap_block_step_bytes = 16;
inline constexpr std::size_t least_heap_block_bytes = 32;

// The links and colour word before each entry of a std::map's tree node.
inline constexpr std::size_t map_node_link_bytes = 4 * sizeof(void*);

// The bytes a heap block asked for `bytes` takes: the request and its
// header rounded up to the step, at least the least block; 0 for 0.
constexpr std::size_t heap_block_bytes(std::size_t bytes) {
    if (bytes == 0) return 0;
    const std::size_t rounded =
        (bytes + heap_block_header_bytes + heap_block_step_bytes - 1) & ~(heap_block_step_bytes - 1);
    return rounded < least_heap_block_bytes ? least_heap_block_bytes : rounded;
}

// The heap block of a string's text; none while the text fits in the
// string object itself.
inline std::size_t string_heap_bytes(const std::string& text) {
    const auto* self = reinterpret_cast<const char*>(&text);
    const char* data = text.data();
    if (std::less_equal<const char*>{}(self, data) && std::less<const char*>{}(data, self + sizeof(text))) return 0;
    return heap_block_bytes(text.capacity() + 1);
}

// The text a string object holds within itself (15 bytes in libstdc++).
inline std::size_t small_string_capacity() { return std::string().capacity(); }

namespace detail {

template <class T>
struct is_pair : std::false_type {};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {};

template <class T>
consteval bool owns_no_heap();

template <class V>
struct alternatives_own_no_heap;
template <class... A>
struct alternatives_own_no_heap<std::variant<A...>> : std::bool_constant<(owns_no_heap<A>() && ...)> {};

// Whether no value of T ever owns a heap block: numbers, words, units, and
// records, arrays, optionals and unions made only of those. Lists of them
// are weighed by their capacity alone, without a look at each element.
template <class T>
consteval bool owns_no_heap() {
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || DescribedUnit<T>) {
        return true;
    } else if constexpr (is_optional<T>::value || is_std_array<T>::value) {
        return owns_no_heap<typename T::value_type>();
    } else if constexpr (DescribedRecord<T>) {
        return description<T>().fields.apply([](const auto&... field) {
            return (owns_no_heap<typename std::remove_cvref_t<decltype(field)>::member_type>() && ...);
        });
    } else if constexpr (DescribedUnion<T> || DescribedKind<T>) {
        return alternatives_own_no_heap<typename decltype(description<T>())::variant_type>::value;
    } else {
        return false;
    }
}

}  // namespace detail

// The heap blocks `value` owns, all the way down; its own object is not
// counted (it lives wherever its owner puts it). A value read through text
// conversions (`text_value`) is counted as a string holding its text: an
// upper bound, since a known word lives in static storage.
template <class T>
std::size_t owned_heap_bytes(const T& value) {
    if constexpr (detail::owns_no_heap<T>()) {
        return 0;
    } else if constexpr (std::same_as<T, std::string>) {
        return string_heap_bytes(value);
    } else if constexpr (is_optional<T>::value) {
        return value ? owned_heap_bytes(*value) : 0;
    } else if constexpr (std::same_as<T, std::vector<bool>>) {
        return heap_block_bytes((value.capacity() + CHAR_BIT - 1) / CHAR_BIT);
    } else if constexpr (is_vector<T>::value) {
        using Item = typename T::value_type;
        std::size_t bytes = heap_block_bytes(value.capacity() * sizeof(Item));
        if constexpr (!detail::owns_no_heap<Item>())
            for (const Item& item : value) bytes += owned_heap_bytes(item);
        return bytes;
    } else if constexpr (is_kept_list<T>::value) {
        // The kept elements as a list; what was passed over, its text and
        // index, a block each.
        return owned_heap_bytes(value.kept()) + value.passed_over_heap_bytes(heap_block_bytes);
    } else if constexpr (is_std_array<T>::value) {
        std::size_t bytes = 0;
        for (const auto& item : value) bytes += owned_heap_bytes(item);
        return bytes;
    } else if constexpr (is_text_map<T>::value) {
        std::size_t bytes = 0;
        for (const auto& entry : value)
            bytes += heap_block_bytes(map_node_link_bytes + sizeof(entry)) + owned_heap_bytes(entry);
        return bytes;
    } else if constexpr (detail::is_pair<T>::value) {
        return owned_heap_bytes(value.first) + owned_heap_bytes(value.second);
    } else if constexpr (is_boxed<T>::value) {
        const auto* boxed = value.operator->();  // none once moved from
        if (boxed == nullptr) return 0;
        return heap_block_bytes(sizeof(*boxed)) + owned_heap_bytes(*boxed);
    } else if constexpr (std::same_as<T, Value>) {
        return owned_heap_bytes(value.as_string()) + owned_heap_bytes(value.items()) +
               owned_heap_bytes(value.members());
    } else if constexpr (DescribedRecord<T>) {
        // A member the description leaves out would not be weighed.
        if constexpr (std::is_aggregate_v<T>) static_assert(describes_every_member<T>());
        std::size_t bytes = 0;
        for_each_field(value, [&](std::string_view, const auto& member) { bytes += owned_heap_bytes(member); });
        return bytes;
    } else if constexpr (DescribedUnion<T> || DescribedKind<T>) {
        return std::visit([](const auto& alternative) { return owned_heap_bytes(alternative); },
                          value.*(description<T>().member));
    } else if constexpr (DescribedText<T>) {
        const std::string_view text = description<T>().to_text(value);
        return text.size() > small_string_capacity() ? heap_block_bytes(text.size() + 1) : 0;
    } else {
        static_assert(sizeof(T) == 0, "no JSON description for this type");
    }
}

// What a decoded value weighs: its own object and every heap block it owns.
template <class T>
std::size_t decoded_bytes(const T& value) {
    return sizeof(T) + owned_heap_bytes(value);
}

}  // namespace zorv_protocol::json
