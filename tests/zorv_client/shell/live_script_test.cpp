// scripts/live, run as a newcomer runs it, with the build's client and test
// game server: headless, two pilots meet (each has the other in its roster,
// as their attribution traces show), a frame of each is saved and the run
// ends by itself. A taken port, a server that does not start or never
// listens, a pilot that crashes, a display that does not answer and an
// unknown option each end the run at once with one line; Ctrl-C and SIGTERM
// end it too. No run leaves a process of its own or its temporary folder
// behind.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/background_process.hpp"
#include "support/run_process.hpp"
#include "support/source_tree.hpp"
#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using testing::BackgroundProcess;
using testing::has_line;
using testing::TempDir;

const std::string live_script = (testing::source_dir / "scripts" / "live").string();

// A UDP port on 127.0.0.1, taken for as long as the object lives.
class TakenPort {
public:
    TakenPort() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~TakenPort() {
        if (fd_ >= 0) close(fd_);
    }
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;

    std::string port() const { return std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A display number no X server serves: neither its socket nor its lock file
// is there.
std::string unanswered_display() {
    for (int n = 999;; ++n) {
        const std::string number = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
            !std::filesystem::exists("/tmp/.X" + number + "-lock"))
            return ":" + number;
    }
}

// Whether a line of `text` holds each of `words` (runs of whole words).
bool has_line_with(const std::string& text, const std::vector<std::string>& words) {
    return std::ranges::any_of(testing::lines_of(text), [&](const std::string& line) {
        const std::string spaced = " " + line + " ";
        return std::ranges::all_of(
            words, [&](const std::string& word) { return spaced.find(" " + word + " ") != std::string::npos; });
    });
}

// Each run of the script with the build's programs, without a display, and
// with a temporary folder of its own (TMPDIR) that it must leave empty. The
// runtime folder of a desktop session is one of its own too: a client's
// sound library would otherwise keep its files in TMPDIR.
class LiveScript : public ::testing::Test {
protected:
    std::unique_ptr<BackgroundProcess> start(const std::vector<std::string>& args,
                                        const std::map<std::string, std::string>& extra = {}) const {
        std::map<std::string, std::string> env = {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
                                                  {"TMPDIR", tmp_.path().string()},
                                                  {"XDG_RUNTIME_DIR", runtime_.path().string()},
                                                  {"ZORV_LIVE_CLIENT", ZORV_CLIENT_PATH},
                                                  {"ZORV_LIVE_SERVER", ZORV_TEST_GAME_SERVER_PATH}};
        for (const auto& [k, v] : extra) env[k] = v;
        return std::make_unique<BackgroundProcess>(live_script, args, env, BackgroundProcess::Group::own);
    }

    // No process of the run's group is left, nor anything in its TMPDIR.
    ::testing::AssertionResult left_nothing(const BackgroundProcess& run) const {
        const auto members = run.members();
        if (!members.empty()) {
            auto failure = ::testing::AssertionFailure() << "processes left behind:";
            for (const auto& member : members) failure << "\n  " << member;
            return failure;
        }
        if (!std::filesystem::is_empty(tmp_.path()))
            return ::testing::AssertionFailure() << "the temporary folder was left: "
                                                 << std::filesystem::directory_iterator(tmp_.path())->path();
        return ::testing::AssertionSuccess();
    }

    TempDir tmp_, runtime_;
};

TEST_F(LiveScript, HeadlessTwoPilotsMeetEachSavesAFrameAndTheRunEndsByItself) {
    TempDir logs, frames;
    auto run = start({"--pilots", "2", "--seconds", "8", "--logs", logs.path().string(), "--frames",
                      frames.path().string()},
                     {{"ZORV_ATTRIBUTION_TRACE", "1"}});
    // A sanitized client takes a while to start; the run itself ends after
    // its eight seconds.
    ASSERT_EQ(run->wait(240s), 0) << run->out() << run->err();
    EXPECT_EQ(run->err(), "");
    EXPECT_TRUE(left_nothing(*run));

    const std::string ace_frame = (frames / "ace.png").string(), kite_frame = (frames / "kite.png").string();
    EXPECT_TRUE(has_line(run->out(), "scripts/live: the last frame of each pilot: " + ace_frame + " " + kite_frame))
        << run->out();
    for (const auto& frame : {ace_frame, kite_frame})
        EXPECT_TRUE(testing::read_file(frame).starts_with("\x89PNG\r\n")) << frame;

    // The server took ace first (side_a) and kite second (side_b); each
    // closed its connection when the run ended it.
    const auto ace_summary = testing::lines_of(testing::read_file(logs / "server-summary.txt"));
    const auto kite_summary = testing::lines_of(testing::read_file(logs / "server-summary.txt.2"));
    ASSERT_GE(ace_summary.size(), 4u);
    ASSERT_GE(kite_summary.size(), 4u);
    EXPECT_EQ(ace_summary.front(), "hello callsign=ace");
    EXPECT_EQ(kite_summary.front(), "hello callsign=kite");
    EXPECT_EQ(ace_summary.back(), "close code=0 reason=client shutdown");
    EXPECT_EQ(kite_summary.back(), "close code=0 reason=client shutdown");

    // Ace is told of kite joining side_b; kite's roster starts with three
    // members: ace, itself and the server's bot.
    const std::string ace_err = testing::read_file(logs / "ace.err");
    const std::string kite_err = testing::read_file(logs / "kite.err");
    EXPECT_TRUE(has_line_with(
        ace_err, {"client_attribution_trace phase=member_joined", "callsign=kite", "side_id=side_b"}))
        << ace_err;
    EXPECT_TRUE(has_line_with(kite_err, {"client_attribution_trace phase=snapshot", "members=3"})) << kite_err;
}

// What ends a run at once, and the one line it says.
struct Failure {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // The line on standard error, or its beginning when it ends with "...".
    std::string line;
};

TEST_F(LiveScript, EachFailureEndsTheRunWithOneLineAndLeavesNothing) {
    const TakenPort taken;
    TempDir fixtures;
    // A server that never says it listens, and a client that crashes.
    const auto mute_server = fixtures.write("mute_server", "#!/bin/sh\nexec sleep 120\n");
    const auto crashing_client = fixtures.write("crashing_client", "#!/bin/sh\nkill -ABRT $$\n");
    for (const auto& program : {mute_server, crashing_client})
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string display = unanswered_display();
    const std::vector<Failure> cases = {
        {"a taken port", {"--port", taken.port()}, {},
         "scripts/live: the test game server did not start: cannot listen on 127.0.0.1 port " + taken.port() +
             ": the port is taken"},
        {"a server that ends at once", {}, {{"ZORV_LIVE_SERVER", "/bin/false"}},
         "scripts/live: the test game server did not start: it ended with status 1 before it listened"},
        {"a server that never listens", {}, {{"ZORV_LIVE_SERVER", mute_server.string()}},
         "scripts/live: the test game server did not start: it did not listen within 10 s"},
        {"a pilot that crashes", {}, {{"ZORV_LIVE_CLIENT", crashing_client.string()}},
         "scripts/live: pilot ace ended with status 134: it was ended by SIGABRT"},
        {"a display that does not answer", {"--pilots", "2"}, {{"DISPLAY", display}},
         "scripts/live: no display answers at " + display + " (pilot ace: ..."},
        {"an unknown option", {"--frob"}, {},
         "scripts/live: unknown option '--frob' (scripts/live --help lists them; client arguments go after --)"},
        {"a bad value", {"--pilots", "3"}, {}, "scripts/live: --pilots takes 1 or 2, not '3'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = start(c.args, c.env);
        EXPECT_EQ(run->wait(90s), 1) << run->out() << run->err();
        const std::string err = run->err();
        EXPECT_EQ(testing::line_count(err), 1) << err;
        if (c.line.ends_with("..."))
            EXPECT_TRUE(err.starts_with(c.line.substr(0, c.line.size() - 3))) << err;
        else
            EXPECT_EQ(err, c.line + "\n");
        EXPECT_TRUE(left_nothing(*run));
    }
}

struct Stop {
    std::string name;
    int signal;
    bool whole_group;  // as Ctrl-C at a terminal sends it
    int status;
};

TEST_F(LiveScript, CtrlCOrSigtermEndsTheSessionAndEveryProgramOfIt) {
    TempDir frames;
    for (const auto& c : {Stop{"Ctrl-C", SIGINT, true, 130}, Stop{"SIGTERM", SIGTERM, false, 143}}) {
        SCOPED_TRACE(c.name);
        auto run = start({"--seconds", "600", "--frames", frames.path().string()});
        ASSERT_TRUE(run->wait_until([&] { return has_line(run->out(), "scripts/live: pilot ace connected"); }, 120s))
            << run->out() << run->err();
        if (c.whole_group) run->signal_group(c.signal);
        else run->signal(c.signal);
        EXPECT_EQ(run->wait(60s), c.status) << run->err();
        EXPECT_EQ(run->err(), "");
        EXPECT_TRUE(left_nothing(*run));
    }
}

}  // namespace
}  // namespace zorv_client
