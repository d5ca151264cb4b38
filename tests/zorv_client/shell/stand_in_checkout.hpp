// A checkout of its own for a test that runs one of the scripts of
// scripts/: the script and what it sources are links to the real ones, so
// that the real script runs, but changes into this folder instead of the
// source tree, and builds, tests and writes there. What it runs is what the
// test lays out: programs of the checkout, and stand-ins on its PATH for
// the tools (cmake, ctest) that would build or test the whole tree.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/background_process.hpp"
#include "support/source_tree.hpp"
#include "support/temp_dir.hpp"

namespace zorv_client::testing {

class StandInCheckout {
public:
    // A checkout with scripts/`script` and the file it sources.
    explicit StandInCheckout(const std::string& script) : script_(root() / "scripts" / script) {
        for (const std::string& name : {script, std::string("client_build.sh")})
            link("scripts/" + name, source_dir / "scripts" / name);
        std::filesystem::create_directories(dir_ / "bin");
    }

    std::filesystem::path root() const { return dir_ / "checkout"; }
    const std::filesystem::path& script() const { return script_; }

    // Makes `relative` in the checkout a link to `target`.
    void link(const std::string& relative, const std::filesystem::path& target) const {
        std::filesystem::create_directories((root() / relative).parent_path());
        std::filesystem::create_symlink(target, root() / relative);
    }

    // Writes `text` to file `relative` of the checkout.
    std::filesystem::path file(const std::string& relative, const std::string& text) const {
        return dir_.write("checkout/" + relative, text);
    }

    // Writes the shell script `text` as program `relative` of the checkout.
    void program(const std::string& relative, const std::string& text) const {
        std::filesystem::permissions(file(relative, text), std::filesystem::perms::owner_all);
    }

    // Writes the shell script `text` as program `name` of the run's PATH,
    // found before the system's.
    void tool(const std::string& name, const std::string& text) const {
        const auto path = dir_.write("bin/" + name, text);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // A stand-in cmake whose configure ends at once and whose build writes
    // "build started" to file `log` and then runs for `seconds`, as a long
    // build does, unless it is ended first.
    void slow_build(const std::filesystem::path& log, int seconds) const {
        tool("cmake", "#!/bin/sh\n"
                      "if [ \"$1\" = --build ]; then echo 'build started' >'" + log.string() + "'; exec sleep " +
                          std::to_string(seconds) + "; fi\n");
    }

    // The environment of a run, with `extra`: the stand-in tools first on
    // PATH, and a mark of this checkout by which processes() finds every
    // process of the run, whatever its process group or session.
    std::map<std::string, std::string> environment(const std::map<std::string, std::string>& extra) const {
        const char* path = std::getenv("PATH");
        std::map<std::string, std::string> env = {
            {"PATH", (dir_ / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
            {mark_name, root().string()}};
        for (const auto& [k, v] : extra) env[k] = v;
        return env;
    }

    // The processes that have the mark in their environment and have not
    // ended (zombies are not counted), a line each: process id and command
    // line.
    std::string processes() const {
        const std::string mark = std::string(mark_name) + "=" + root().string();
        std::string found;
        const auto marked = [&](const std::filesystem::path& folder, std::string_view) {
            const std::string environ = read_file(folder / "environ");
            for (std::size_t start = 0; start < environ.size();) {
                const std::size_t end = std::min(environ.find('\0', start), environ.size());
                if (environ.compare(start, end - start, mark) == 0) return true;
                start = end + 1;
            }
            return false;
        };
        for (const std::string& process : living_processes(marked)) found += process + "\n";
        return found;
    }

private:
    static constexpr const char* mark_name = "ZORV_STAND_IN_CHECKOUT";

    TempDir dir_;
    std::filesystem::path script_;
};

}  // namespace zorv_client::testing
