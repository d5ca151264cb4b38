// The simulation's records are described once, next to their definitions,
// with the project's description framework: every tool that walks a record
// (hashes, dumps) then sees every field.
#pragma once

#include "zorv_json/describe.hpp"

namespace zorv_core {
namespace json = zorv_protocol::json;
}  // namespace zorv_core
