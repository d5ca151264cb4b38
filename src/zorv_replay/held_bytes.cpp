#include "zorv_replay/held_bytes.hpp"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zorv_json/boxed.hpp"
#include "zorv_json/codec.hpp"

namespace zorv_replay {

std::size_t heap_block_bytes(std::size_t bytes) {
    if (bytes == 0) return 0;
    const std::size_t rounded = (bytes + 8 + 15) & ~std::size_t{15};
    return rounded < 32 ? 32 : rounded;
}

namespace {

template <class T>
inline constexpr bool kHeldUnwalkable = false;

template <class T>
struct HeldIsPair : std::false_type {};
template <class A, class B>
struct HeldIsPair<std::pair<A, B>> : std::true_type {};

// Every type a described record can hold, walked through its description.
template <class T>
std::size_t held_by(const T& value) {
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || json::DescribedUnit<T>) {
        return 0;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return held_bytes(value);
    } else if constexpr (json::is_optional<T>::value) {
        return value ? held_by(*value) : 0;
    } else if constexpr (json::is_vector<T>::value) {
        std::size_t held = heap_block_bytes(value.capacity() * sizeof(typename T::value_type));
        for (const auto& item : value) held += held_by(item);
        return held;
    } else if constexpr (json::is_std_array<T>::value) {
        std::size_t held = 0;
        for (const auto& item : value) held += held_by(item);
        return held;
    } else if constexpr (json::is_text_map<T>::value) {
        // A tree node: three links and a colour word before the entry.
        std::size_t held = 0;
        for (const auto& entry : value)
            held += heap_block_bytes(4 * sizeof(void*) + sizeof(entry)) + held_by(entry.first) + held_by(entry.second);
        return held;
    } else if constexpr (HeldIsPair<T>::value) {
        return held_by(value.first) + held_by(value.second);
    } else if constexpr (json::is_boxed<T>::value) {
        const auto* boxed = value.operator->();  // none once moved from
        return boxed == nullptr ? 0 : heap_block_bytes(sizeof(*boxed)) + held_by(*boxed);
    } else if constexpr (std::is_same_v<T, json::Value>) {
        return held_bytes(value.as_string()) + held_by(value.items()) + held_by(value.members());
    } else if constexpr (json::DescribedRecord<T>) {
        std::size_t held = 0;
        json::for_each_field(value, [&](std::string_view, const auto& member) { held += held_by(member); });
        return held;
    } else if constexpr (json::DescribedUnion<T> || json::DescribedKind<T>) {
        return std::visit([](const auto& alternative) { return held_by(alternative); },
                          value.*(json::description<T>().member));
    } else {
        static_assert(kHeldUnwalkable<T>, "a type that held_bytes does not know");
        return 0;
    }
}

}  // namespace

std::size_t held_bytes(const std::string& text) {
    // A short text lives inside the string object itself.
    const auto* self = reinterpret_cast<const char*>(&text);
    const char* data = text.data();
    if (std::less_equal<const char*>{}(self, data) && std::less<const char*>{}(data, self + sizeof(text))) return 0;
    return heap_block_bytes(text.capacity() + 1);
}

std::size_t held_bytes(const ReplayFrame& frame) { return held_by(frame); }
std::size_t held_bytes(const ReplayManifest& manifest) { return held_by(manifest); }

}  // namespace zorv_replay
