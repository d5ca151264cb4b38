// Maps keyed by aircraft or player id: ordered by the ids' bytes, looked up
// by any text without a copy.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::state {

template <class Value>
using IdMap = std::map<std::string, Value, std::less<>>;
using IdSet = std::set<std::string, std::less<>>;
using AircraftMap = IdMap<zorv_protocol::AircraftSnapshot>;

}  // namespace zorv_client::state
