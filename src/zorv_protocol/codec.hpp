// The protocol's reading and writing entry points for every described record.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "zorv_json/codec.hpp"

namespace zorv_protocol {

using json::DecodeError;

// Reads one JSON text (surrounding whitespace allowed, nothing else) as a T.
template <class T>
json::Result<T> from_json(std::string_view text) {
    return json::read_text<T>(text);
}

// Appends T's compact JSON to `out`.
template <class T>
std::expected<void, std::string> to_json(const T& value, std::string& out) {
    return json::write(value, out);
}

}  // namespace zorv_protocol
