// The whole client through the real executable on the window library's
// dummy drivers, as the session run tests drive it: a fresh home folder, the
// update check's documents for a live run, and helpers to read its lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/background_process.hpp"
#include "support/bootstrap_fixture.hpp"
#include "support/release_manifest_fixture.hpp"
#include "support/run_process.hpp"
#include "support/source_tree.hpp"
#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"

namespace zorv_client::testing {

// The lines of `text` from the first that starts with `first` up to, and
// without, the first after it that starts with `end`.
inline std::vector<std::string> block(const std::string& text, std::string_view first, std::string_view end) {
    std::vector<std::string> out;
    bool in = false;
    for (auto& line : lines_of(text)) {
        if (!in && line.starts_with(first)) in = true;
        else if (in && line.starts_with(end)) break;
        if (in) out.push_back(line);
    }
    return out;
}

class SessionRun : public ::testing::Test {
protected:
    std::map<std::string, std::string> environment(std::map<std::string, std::string> extra = {}) const {
        std::map<std::string, std::string> env = {{"HOME", home_.path().string()},
                                                  {"SDL_VIDEODRIVER", "dummy"},
                                                  {"SDL_AUDIODRIVER", "dummy"}};
        for (auto& [k, v] : extra) env[k] = v;
        return env;
    }

    ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        return testing::run_process(ZORV_CLIENT_PATH, {std::move(args), environment(std::move(env)), nullptr});
    }

    std::unique_ptr<BackgroundProcess> start(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        return std::make_unique<BackgroundProcess>(ZORV_CLIENT_PATH, std::move(args), environment(std::move(env)));
    }

    TempDir home_;
};

class LiveSessionRun : public SessionRun {
protected:
    void SetUp() override {
        testing::write_file(bootstrap_file(), testing::to_text(testing::valid_document()));
        testing::write_file(release_file(), testing::to_text(testing::valid_release_manifest(
                                                release_metadata::ReleaseHosts::deployed())));
    }

    std::filesystem::path bootstrap_file() const { return home_ / "bootstrap.json"; }
    std::filesystem::path release_file() const { return home_ / "release.json"; }

    std::map<std::string, std::string> live_env(std::map<std::string, std::string> extra = {}) const {
        extra["ZORV_RELEASE_METADATA_FILE"] = release_file().string();
        return extra;
    }

    std::vector<std::string> live_args(std::string server_addr, std::vector<std::string> extra) const {
        std::vector<std::string> args = {"--client-bootstrap-file", bootstrap_file().string(), "--server-addr",
                                         std::move(server_addr), "--bundle-root", runtime_bundle, "--no-vsync"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // The lines every live run that passes the update checks starts with.
    std::string update_check_lines() const {
        return "release_metadata_source=" + release_file().string() +
               "\nrelease_metadata_status=current\nclient_bootstrap_source=" + bootstrap_file().string() + "\n";
    }
};

}  // namespace zorv_client::testing
