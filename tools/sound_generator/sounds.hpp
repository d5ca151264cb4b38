// The project's own sound effects, synthesised from nothing but this code in
// integer arithmetic, so the files come out byte for byte the same on every
// machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_generator {

struct GeneratedSound {
    std::string asset_id;   // "audio/..."
    std::string file_name;  // under the bundle's audio folder
    std::vector<std::uint8_t> wav;
};

// Engine loop, engine start, gun shot, dry-fire click, bomb loading, falling
// bomb, bomb explosion, heavy collision, three impact variants, fatal crash
// and wheel squeak, in asset id order.
std::vector<GeneratedSound> generate_sounds();

}  // namespace sound_generator
