// Key matching over a record's description: the position of the field whose
// key equals a given object key, byte for byte, or the field count when no
// field has that key (the reader then skips the member).
#pragma once

#include <cstddef>
#include <string_view>

#include "zorv_json/codec.hpp"

namespace zorv_assets {

template <class T>
std::size_t field_index_for_key(std::string_view key) {
    return zorv_protocol::json::find_field<T>(key, 0);
}

}  // namespace zorv_assets
