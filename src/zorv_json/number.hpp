// A JSON number as the reader classifies it: a non-negative integer, a
// negative integer, or anything else (fraction, exponent, -0, beyond 64 bits).
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <string_view>

#include "zorv_json/error.hpp"

namespace zorv_protocol::json {

struct Number {
    enum class Kind : std::uint8_t { unsigned_int, signed_int, floating };
    Kind kind = Kind::unsigned_int;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;

    std::string describe() const;
};

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

template <Integer T>
constexpr std::string_view integer_type_name() {
    if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) == 1) return "i8";
        else if constexpr (sizeof(T) == 2) return "i16";
        else if constexpr (sizeof(T) == 4) return "i32";
        else return "i64";
    } else {
        if constexpr (sizeof(T) == 1) return "u8";
        else if constexpr (sizeof(T) == 2) return "u16";
        else if constexpr (sizeof(T) == 4) return "u32";
        else return "u64";
    }
}

// Narrows a read number to an integer type: out of range is an invalid
// value, a floating number an invalid type.
template <Integer T>
Result<void> number_to_integer(const Number& n, T& out) {
    constexpr auto name = integer_type_name<T>();
    switch (n.kind) {
        case Number::Kind::unsigned_int:
            if (n.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return std::unexpected(DecodeError::invalid_value(describe_unsigned(n.u), name));
            out = static_cast<T>(n.u);
            return {};
        case Number::Kind::signed_int:
            if constexpr (std::is_unsigned_v<T>) {
                return std::unexpected(DecodeError::invalid_value(describe_signed(n.i), name));
            } else {
                if (n.i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                    n.i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                    return std::unexpected(DecodeError::invalid_value(describe_signed(n.i), name));
                out = static_cast<T>(n.i);
                return {};
            }
        case Number::Kind::floating:
            break;
    }
    return std::unexpected(DecodeError::invalid_type(describe_float(n.f), name));
}

}  // namespace zorv_protocol::json
