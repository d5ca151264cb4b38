// Maps keyed by aircraft or player id: ordered by the ids' bytes, looked up
// by any text without a copy.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::state {

template <class Value>
using IdMap = std::map<std::string, Value, std::less<>>;
using IdSet = std::set<std::string, std::less<>>;
using AircraftMap = IdMap<zorv_protocol::AircraftSnapshot>;

// What one pass works out per id, kept for the id's other items (a burst is
// many rounds of a few owners): found again by the id's hash and text. The
// first `Size` ids are kept; any other is worked out each time. It reads the
// ids it is given, which must outlive it.
template <class Value, std::size_t Size = 64>
class IdMemo {
public:
    template <class Work>
    Value of(std::string_view id, Work&& work) {
        const std::size_t hash = std::hash<std::string_view>{}(id);
        for (std::size_t i = 0; i < known_; ++i)
            if (kept_[i].hash == hash && kept_[i].id == id) return kept_[i].value;
        Value value = work(id);
        if (known_ < Size) kept_[known_++] = {hash, id, value};
        return value;
    }

private:
    struct Kept {
        std::size_t hash = 0;
        std::string_view id;
        Value value{};
    };
    std::array<Kept, Size> kept_{};
    std::size_t known_ = 0;
};

}  // namespace zorv_client::state
