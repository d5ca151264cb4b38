// Reading the client's frame phase log (ZORV_FRAME_PHASE_LOG): the values of
// its "frame_phase" lines, one line a pass, "key=value" words after the
// first.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"

namespace zorv_client::testing {

// The value of `key` in a line, up to the next space (or the line's end).
inline std::optional<std::string_view> value_of(const std::string& line, std::string_view key) {
    const std::string marker = " " + std::string(key) + "=";
    const auto at = line.find(marker);
    if (at == std::string::npos) return std::nullopt;
    const std::string_view rest = std::string_view(line).substr(at + marker.size());
    return rest.substr(0, rest.find(' '));
}

// The same as a whole number; 0 when the line does not say.
inline std::uint64_t field_of(const std::string& line, std::string_view key) {
    const auto value = value_of(line, key);
    return value ? std::strtoull(std::string(*value).c_str(), nullptr, 10) : 0;
}

// The whole number `key` holds in each pass logged so far, in order, up to
// the first line that does not hold it whole (a line still being written
// may end before the key or within it).
inline std::vector<std::uint64_t> phase_values(const std::filesystem::path& log, std::string_view key) {
    const std::string marker = " " + std::string(key) + "=";
    std::vector<std::uint64_t> values;
    for (const auto& line : starting_with(read_file(log), "frame_phase t=")) {
        const std::size_t at = line.find(marker);
        if (at == std::string::npos || line.find(' ', at + marker.size()) == std::string::npos) break;
        values.push_back(field_of(line, key));
    }
    return values;
}

}  // namespace zorv_client::testing
