// Key matching over a record's description: the position of the field whose
// key equals a given object key, byte for byte, or the field count when no
// field has that key (the reader then skips the member).
#pragma once

#include <cstddef>
#include <string_view>

#include "zorv_protocol/json/codec.hpp"

namespace zorv_assets {

template <class T>
std::size_t field_index_for_key(std::string_view key) {
    static constexpr auto desc = zorv_protocol::json::description<T>();
    std::size_t found = decltype(desc)::size;
    std::size_t index = 0;
    zorv_protocol::json::detail::for_each_field(desc, [&](auto, const auto& f) {
        if (f.key == key) {
            found = index;
            return false;
        }
        ++index;
        return true;
    });
    return found;
}

}  // namespace zorv_assets
