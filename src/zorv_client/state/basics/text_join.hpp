// Joins texts and decimal numbers into one string, for the fixed texts and
// log lines of the session model.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

namespace zorv_client::state {

namespace detail {

template <class T>
void append_part(std::string& out, const T& part) {
    if constexpr (std::is_same_v<T, bool>) {
        static_assert(!std::is_same_v<T, bool>, "write booleans as words");
    } else if constexpr (std::is_same_v<T, char>) {
        out += part;
    } else if constexpr (std::integral<T>) {
        out += std::to_string(part);
    } else {
        out += std::string_view(part);
    }
}

}  // namespace detail

// cat("tick=", 5, " id=", id) == "tick=5 id=..."
template <class... Parts>
std::string cat(const Parts&... parts) {
    std::string out;
    (detail::append_part(out, parts), ...);
    return out;
}

}  // namespace zorv_client::state
