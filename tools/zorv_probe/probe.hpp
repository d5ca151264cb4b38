// The probe's registry: a type name and the functions that read one JSON
// text with that type's reader, straight or buffered, and dump the result.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_protocol/frame_codec.hpp"
#include "zorv_json/codec.hpp"

namespace zorv_probe {

// "ok <dump>" or "error <message>".
struct Outcome {
    bool ok;
    std::string text;
};

struct ProbeType {
    std::string_view name;
    Outcome (*read)(std::string_view text, bool buffered);
};

struct ProbeLane {
    std::string_view name;
    Outcome (*decode)(std::span<const std::uint8_t> frame);
};

template <class T>
Outcome read_as(std::string_view text, bool buffered) {
    auto value = buffered ? zorv_protocol::json::read_text_buffered<T>(text) : zorv_protocol::json::read_text<T>(text);
    if (!value) return {false, value.error().message()};
    return {true, zorv_protocol::json::dump(*value)};
}

template <class T>
ProbeType probe_type(std::string_view name) {
    return {name, &read_as<T>};
}

template <class Body>
Outcome decode_as(std::span<const std::uint8_t> frame) {
    auto value = zorv_protocol::decode_length_prefixed_json_frame<Body>(frame);
    if (!value) return {false, value.error().message()};
    return {true, zorv_protocol::json::dump(*value)};
}

template <class Body>
ProbeLane probe_lane(std::string_view name) {
    return {name, &decode_as<Body>};
}

const std::vector<ProbeType>& probe_types();
const std::vector<ProbeLane>& probe_lanes();

}  // namespace zorv_probe
