// The major.minor.patch comparison that the bootstrap check and the update
// gate share: does this client version reach a published floor?
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorv_assets {

struct ClientVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    friend auto operator<=>(const ClientVersion&, const ClientVersion&) = default;
};

// Trimmed of Unicode white space, one leading lower-case "v" dropped, then
// exactly three dot-separated decimal u32 parts, each optionally with "+".
std::optional<ClientVersion> parse_client_version(std::string_view text);

// Compares as numbers when both parse, otherwise the trimmed texts must be
// equal.
bool client_version_satisfies_floor(std::string_view version, std::string_view floor);

}  // namespace zorv_assets
