// The tag of a tagged union's alternative in the most compact form the
// client reads: the alternative's index, as text. Shared by the writers of
// hostile frames and hostile replay bundles.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <variant>

namespace test_game_server {

// The position of T among the alternatives of a variant that holds it once.
template <class T, class... Alternatives>
constexpr std::size_t index_in(const std::variant<Alternatives...>*) {
    constexpr std::array<bool, sizeof...(Alternatives)> same{std::is_same_v<T, Alternatives>...};
    static_assert(std::ranges::count(same, true) == 1);
    return static_cast<std::size_t>(std::ranges::find(same, true) - same.begin());
}

// T's tag in the compact form of the union `Union` (whose `value` is the
// variant).
template <class T, class Union>
std::string tag_of() {
    return std::to_string(index_in<T>(static_cast<const decltype(Union::value)*>(nullptr)));
}

}  // namespace test_game_server
