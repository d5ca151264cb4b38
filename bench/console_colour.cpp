/*
 * Settles whether output is coloured in two steps: one function picks the setting's text, the
 * other turns it into yes or no.
 */
#include "bench/console_colour.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace zorv_bench {

// The returned view points into the arguments or the environment string, so those must outlive it.
std::string_view colour_setting(std::span<char* const> args, const char* environment) {
    constexpr std::string_view flag = "--benchmark_color=";
    std::string_view setting = environment != nullptr ? environment : "auto";
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg.starts_with(flag)) setting = arg.substr(flag.size());
    }
    return setting;
}

bool colour_wanted(std::string_view setting, bool stdout_is_terminal) {
    if (setting == "auto") return stdout_is_terminal;
    if (setting.size() == 1 && !std::isalnum(static_cast<unsigned char>(setting[0]))) return false;
    std::string lower(setting);
    // Letters go through unsigned char because std::tolower is undefined for negative values.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 6> off = {"0", "f", "n", "false", "no", "off"};
    return std::ranges::find(off, lower) == off.end();
}

}  // namespace zorv_bench
