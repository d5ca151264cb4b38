// A walk over everything a described record holds, all the way down: the
// items of its lists and maps, what its optionals and boxes hold, the
// fields of the records within, the alternative a union holds and the parts
// of a JSON value. The walker tells its visitor of each text, list, map
// and box on the way, which is where a record's storage and its count of
// nested records live:
//   visitor.text(const std::string&)
//   visitor.list(std::size_t items, std::size_t item_bytes, std::size_t capacity)
//   visitor.map(std::size_t entries, std::size_t entry_bytes)
//   visitor.box(std::size_t bytes)
// Numbers, enums and units hold nothing and are not visited; nor are the
// items of a list of numbers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "zorv_json/boxed.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_json/value.hpp"

namespace zorv_replay {

namespace record_walk_detail {

namespace json = zorv_protocol::json;

template <class T>
inline constexpr bool kUnwalkable = false;

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

}  // namespace record_walk_detail

template <class T, class Visitor>
void walk_record(const T& value, Visitor& visitor) {
    namespace json = record_walk_detail::json;
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || json::DescribedUnit<T>) {
        return;
    } else if constexpr (std::is_same_v<T, std::string>) {
        visitor.text(value);
    } else if constexpr (json::is_optional<T>::value) {
        if (value) walk_record(*value, visitor);
    } else if constexpr (json::is_vector<T>::value) {
        using Item = typename T::value_type;
        visitor.list(value.size(), sizeof(Item), value.capacity());
        if constexpr (!std::is_arithmetic_v<Item>)
            for (const auto& item : value) walk_record(item, visitor);
    } else if constexpr (json::is_kept_list<T>::value) {
        // Its kept elements as a list's; what it passed over is one text.
        walk_record(value.kept(), visitor);
        visitor.text(value.passed_over_text());
    } else if constexpr (json::is_std_array<T>::value) {
        for (const auto& item : value) walk_record(item, visitor);
    } else if constexpr (json::is_text_map<T>::value) {
        visitor.map(value.size(), sizeof(typename T::value_type));
        for (const auto& [key, item] : value) {
            walk_record(key, visitor);
            walk_record(item, visitor);
        }
    } else if constexpr (record_walk_detail::IsPair<T>::value) {
        walk_record(value.first, visitor);
        walk_record(value.second, visitor);
    } else if constexpr (json::is_boxed<T>::value) {
        const auto* boxed = value.operator->();  // none once moved from
        if (boxed == nullptr) return;
        visitor.box(sizeof(*boxed));
        walk_record(*boxed, visitor);
    } else if constexpr (std::is_same_v<T, json::Value>) {
        walk_record(value.as_string(), visitor);
        walk_record(value.items(), visitor);
        walk_record(value.members(), visitor);
    } else if constexpr (json::DescribedRecord<T>) {
        json::for_each_field(value, [&](std::string_view, const auto& member) { walk_record(member, visitor); });
    } else if constexpr (json::DescribedUnion<T> || json::DescribedKind<T>) {
        std::visit([&](const auto& alternative) { walk_record(alternative, visitor); },
                   value.*(json::description<T>().member));
    } else {
        static_assert(record_walk_detail::kUnwalkable<T>, "a type that the record walk does not know");
    }
}

}  // namespace zorv_replay
