// The lines of a captured text: split at line feeds, a final line feed
// starting no further line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorv_client::testing {

inline std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The lines that start with `prefix`.
inline std::vector<std::string> starting_with(std::string_view text, std::string_view prefix) {
    std::vector<std::string> found;
    for (auto& line : lines_of(text))
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}

// Whether one of the lines is `line`.
inline bool has_line(std::string_view text, std::string_view line) {
    const auto lines = lines_of(text);
    return std::ranges::find(lines, line) != lines.end();
}

// The number of line feeds.
inline std::ptrdiff_t line_count(std::string_view text) { return std::count(text.begin(), text.end(), '\n'); }

}  // namespace zorv_client::testing
