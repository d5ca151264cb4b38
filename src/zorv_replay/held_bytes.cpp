/*
 * Answers each size question through the JSON weighing helpers: a string goes to the string count,
 * a frame or manifest to the owned heap count.
 */
#include "zorv_replay/held_bytes.hpp"

#include "zorv_json/weigh.hpp"

namespace zorv_replay {

namespace json = zorv_protocol::json;

std::size_t heap_block_bytes(std::size_t bytes) { return json::heap_block_bytes(bytes); }

std::size_t held_bytes(const std::string& text) { return json::string_heap_bytes(text); }
std::size_t held_bytes(const ReplayFrame& frame) { return json::owned_heap_bytes(frame); }
std::size_t held_bytes(const ReplayManifest& manifest) { return json::owned_heap_bytes(manifest); }

}  // namespace zorv_replay
