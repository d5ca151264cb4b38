// Two value kinds that the bundle's cockpit and river documents need beyond
// the shared JSON framework: a 32-bit float, and a map keyed by any text.
// They plug into the framework's readers through argument-dependent lookup
// of read_into, so records holding them are described as usual.
#pragma once

#include <map>
#include <string>

#include "zorv_protocol/json/codec.hpp"

namespace zorv_client::assets {

namespace json = zorv_protocol::json;

// Any JSON number, rounded to the nearest float (beyond the float range: an
// infinity of its sign); anything else fails expecting "f32".
struct JsonF32 {
    float value = 0.0f;
    friend bool operator==(const JsonF32&, const JsonF32&) = default;
};

template <class Src>
json::Result<void> read_into(Src& src, JsonF32& out) {
    json::Number n = ZORV_TRY(src.read_number("f32"));
    switch (n.kind) {
        case json::Number::Kind::unsigned_int: out.value = static_cast<float>(n.u); break;
        case json::Number::Kind::signed_int: out.value = static_cast<float>(n.i); break;
        case json::Number::Kind::floating: out.value = static_cast<float>(n.f); break;
    }
    return {};
}

// A JSON object read as a map from member name to value, in byte order of
// the names; a repeated name keeps its later value. Anything else fails
// expecting "a map".
template <class V>
struct TextMap {
    std::map<std::string, V, std::less<>> entries;
    friend bool operator==(const TextMap&, const TextMap&) = default;
};

template <class Src, class V>
json::Result<void> read_into(Src& src, TextMap<V>& out) {
    json::Token token = ZORV_TRY(src.peek_value());
    if (token != json::Token::object) return std::unexpected(src.invalid_type("a map"));
    out.entries.clear();
    return json::detail::within_object(src, [&](auto& cursor) -> json::Result<void> {
        for (;;) {
            auto key = ZORV_TRY(src.next_key(cursor));
            if (!key) return {};
            std::string name(*key);
            V value{};
            ZORV_TRY(json::read_into(src, value));
            out.entries.insert_or_assign(std::move(name), std::move(value));
        }
    });
}

}  // namespace zorv_client::assets
