// The real client on a virtual X display: the fixture that starts the
// display and types keys into a window; for a live session against the
// loopback test game server, the one that also writes the client's
// documents and reads the client's frame dumps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/background_process.hpp"
#include "support/bootstrap_fixture.hpp"
#include "support/game_server_process.hpp"
#include "support/release_manifest_fixture.hpp"
#include "support/run_process.hpp"
#include "support/sanitizers.hpp"
#include "support/source_tree.hpp"
#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"
#include "virtual_display.hpp"
#include "zorv_client/assets/images.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/hud/layout_metrics.hpp"

namespace zorv_client::testing {

// Pixels of exactly `color` in the rectangle [x0, x1) x [y0, y1).
inline std::size_t pixels_of(const assets::RgbaImage& image, canvas::Color color, std::int32_t x0, std::int32_t y0,
                             std::int32_t x1, std::int32_t y1) {
    std::size_t count = 0;
    for (std::int32_t y = std::max(y0, 0); y < std::min(y1, static_cast<std::int32_t>(image.height)); ++y)
        for (std::int32_t x = std::max(x0, 0); x < std::min(x1, static_cast<std::int32_t>(image.width)); ++x) {
            const std::uint8_t* p =
                &image.pixels[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4];
            if (p[0] == color.r && p[1] == color.g && p[2] == color.b) ++count;
        }
    return count;
}

// The 2D layout of the render target whose logical width a frame dump has;
// none for a width of no render target.
inline std::optional<layout::LayoutContext> layout_at_width(std::uint32_t width) {
    for (std::uint8_t target = 0; target < 4; ++target)
        if (render_target::RenderTarget::from_index(target).logical_width() == width)
            return layout::LayoutContext{target};
    return std::nullopt;
}

// The picture of a "frame_dump wrote ... path=PATH" line; none when it
// cannot be read.
inline std::optional<assets::RgbaImage> frame_dump_of(const std::string& line) {
    const auto at = line.find(" path=");
    if (at == std::string::npos) return std::nullopt;
    const std::string bytes = read_file(line.substr(at + 6));
    auto decoded = assets::decode_png_rgba(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

// A virtual X display of `screen` for each test, which is skipped where
// Xvfb or xdotool is not installed.
class OnX : public ::testing::Test {
protected:
    explicit OnX(const char* screen) : display_(screen) {}

    void SetUp() override {
        if (!std::filesystem::exists(xvfb_path) || !std::filesystem::exists(xdotool_path))
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs both)";
        ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    }

    ProcessResult xdotool(std::vector<std::string> args) { return display_.xdotool(std::move(args)); }

    // One xdotool keyboard command ("key", "keydown", "keyup" or "type")
    // into the focused window.
    ::testing::AssertionResult keys(const std::string& window, std::vector<std::string> args) {
        ProcessResult focus = xdotool({"windowfocus", "--sync", window});
        if (focus.status != 0) return ::testing::AssertionFailure() << "windowfocus: " << focus.err;
        args.insert(args.begin() + 1, "--clearmodifiers");
        ProcessResult r = xdotool(args);
        if (r.status != 0) return ::testing::AssertionFailure() << args[0] << ": " << r.err;
        return ::testing::AssertionSuccess();
    }

    VirtualDisplay display_;
};

// A frame dump the client reported: its "frame_dump wrote" line and its
// picture.
struct FrameDump {
    std::string line;
    assets::RgbaImage image;
};

class LiveOnX : public OnX {
protected:
    LiveOnX() : OnX("1280x960x24") {}

    void SetUp() override {
        OnX::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        write_file(home_ / "bootstrap.json", to_text(valid_document()));
        write_file(home_ / "release.json",
                   to_text(valid_release_manifest(release_metadata::ReleaseHosts::deployed())));
    }

    // The client's command line against the server, and its environment.
    std::vector<std::string> client_args(const net::testing::GameServerProcess& server) const {
        return {"--client-bootstrap-file", (home_ / "bootstrap.json").string(), "--server-addr",
                "127.0.0.1:" + std::to_string(*server.port()), "--server-name", "localhost", "--server-cert",
                server.cert_path(), "--server-trust-mode", "local-certificate", "--dev-auth-fixture",
                "--auto-spawn", "--bundle-root", runtime_bundle, "--no-vsync"};
    }
    std::map<std::string, std::string> client_env() const {
        return {{"HOME", home_.path().string()},
                {"DISPLAY", display_.name()},
                {"SDL_AUDIODRIVER", "dummy"},
                {"ZORV_RELEASE_METADATA_FILE", (home_ / "release.json").string()},
                {"ASAN_OPTIONS", asan_options_without_leak_check()}};
    }

    // The client's environment, dumping a frame every ten.
    std::map<std::string, std::string> dumping_env() const {
        auto env = client_env();
        env["ZORV_FRAME_DUMP_DIR"] = dumps_.path().string();
        env["ZORV_FRAME_DUMP_EVERY_N_FRAMES"] = "10";
        return env;
    }

    // Takes the frame dumps the client has reported so far, and `more`
    // after them, as seen.
    void pass_dumps(const BackgroundProcess& client, std::size_t more) {
        dumps_seen_ = starting_with(client.err(), "frame_dump wrote ").size() + more;
    }

    // Waits for a frame dump, reported after the ones seen so far, for
    // whose picture `holds` is true; the last dump read when none is, none
    // when no dump could be read.
    std::optional<FrameDump> dump_where(BackgroundProcess& client,
                                        const std::function<bool(const assets::RgbaImage&)>& holds) {
        std::optional<FrameDump> last;
        client.wait_until([&] {
            auto written = starting_with(client.err(), "frame_dump wrote ");
            if (written.size() <= dumps_seen_) return false;
            dumps_seen_ = written.size();
            auto image = frame_dump_of(written.back());
            if (!image) return false;
            last = FrameDump{std::move(written.back()), std::move(*image)};
            return holds(last->image);
        });
        return last;
    }

    TempDir home_;
    TempDir dumps_;
    std::size_t dumps_seen_ = 0;
};

}  // namespace zorv_client::testing
