// The update gate: what keeps an outdated or unverifiable client away from
// sign-in (a blocker made from the release check or the bootstrap verdict),
// the filter for every page it hands to the browser, and the gate's reaction
// to the player's keys (open the download page, recheck, quit).
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "zorv_client/bootstrap/status.hpp"
#include "zorv_client/gates/pre_game_status.hpp"
#include "zorv_client/gates/release_metadata.hpp"
#include "zorv_client/platform/window_event.hpp"

namespace zorv_client::gates {

struct NativeUpdateGateBlocker {
    std::string installed_version;
    std::string latest_version;
    std::string required_version;
    std::string protocol_line;
    std::string platform_line;
    // The bottom line; download actions replace it with their outcome.
    std::string detail;
    std::optional<std::string> download_url;
    std::string title;
    std::string action_hint;

    NativePreGameGateState state() const;
    friend bool operator==(const NativeUpdateGateBlocker&, const NativeUpdateGateBlocker&) = default;
};

// "UPDATE REQUIRED": the versions and protocols of a required update, the
// download page from the hand-off URL (or the built-in one).
NativeUpdateGateBlocker update_required_blocker(std::string installed_version, std::string latest_version,
                                                std::string required_version, std::uint16_t installed_protocol,
                                                std::uint16_t required_protocol,
                                                std::optional<std::string_view> download_handoff_url,
                                                const release_metadata::ReleaseHosts& hosts);

// None for a current client; "NO INSTALLER FOR THIS PLATFORM" for a missing
// artifact or an unsupported platform; "UPDATE CHECK UNAVAILABLE" with the
// failure's message for any other failure.
std::optional<NativeUpdateGateBlocker> native_update_gate_blocker(
    const release_metadata::ReleaseResult<release_metadata::ReleaseGateStatus>& result,
    std::optional<std::string_view> download_handoff_url,
    const release_metadata::ReleaseHosts& hosts = release_metadata::ReleaseHosts::deployed());

// The hand-off URL when it passes the filter, else the website's
// "/download/" page.
std::optional<std::string> native_update_gate_download_url(std::optional<std::string_view> download_handoff_url,
                                                           const release_metadata::ReleaseHosts& hosts);

// Whether a page may be handed to the browser: https to any host, or http
// to localhost or 127.0.0.1 with a port written out; never with a user or
// password in the address, and never a GitHub, object-storage or CDN
// download link or one that carries "token=", "signature=" or "x-amz-" (any
// letter case). The host is read from the parsed URL, so a user name that
// looks like a host cannot pass.
bool safe_website_handoff_url(std::string_view url, const release_metadata::ReleaseHosts& hosts);

// The gate's state and its reaction to one window event.
class UpdateGate {
public:
    struct Actions {
        // Opens the page in the system browser; the error is the browser
        // error's message.
        std::function<std::expected<void, std::string>(const std::string& url)> open_browser;
        // Runs the release check again.
        std::function<release_metadata::ReleaseResult<release_metadata::ReleaseGateStatus>()> recheck;
    };
    enum class Step : std::uint8_t { Continue, Quit, Passed };

    UpdateGate(NativeUpdateGateBlocker blocker, Actions actions, release_metadata::ReleaseHosts hosts)
        : blocker_(std::move(blocker)), actions_(std::move(actions)), hosts_(std::move(hosts)) {}

    // Escape or the quit request: Quit. U or Return: open the download page
    // (held keys do not open it again). R: recheck; no blocker is Passed,
    // another blocker replaces this one. Everything else is ignored.
    Step handle(const platform::WindowEvent& event);

    const NativeUpdateGateBlocker& blocker() const { return blocker_; }

private:
    NativeUpdateGateBlocker blocker_;
    Actions actions_;
    release_metadata::ReleaseHosts hosts_;
};

// The start-up's update checks after a valid bootstrap document: a required
// update from its verdict, else the release check from `source` with
// "release_metadata_source={label}" printed, and
// "release_metadata_status=current" when nothing blocks.
std::optional<NativeUpdateGateBlocker> startup_update_blocker(
    const client_bootstrap::ClientBootstrapStatus& bootstrap,
    const std::optional<client_bootstrap::ClientBootstrapUpdateRequired>& verdict,
    const release_metadata::ReleaseMetadataSource& source, std::ostream& out,
    const release_metadata::ReleaseCheckContext& context = release_metadata::ReleaseCheckContext::deployed());

}  // namespace zorv_client::gates
