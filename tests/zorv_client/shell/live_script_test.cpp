// scripts/live, run as a newcomer runs it, with the build's client and test
// game server: headless, two pilots meet (each has the other in its roster,
// as their attribution traces show), a frame of each is saved and the run
// ends by itself, also in a TMPDIR whose name a terminal would act on or that
// is not UTF-8, or one relative to where the script was started; a run clears
// the frames of the run before. A taken port, a server that does not start or
// never listens, a pilot that crashes, a display that does not answer, a
// client error that only mentions the display, a folder that cannot be made
// or written in, a number too large for the shell's arithmetic and an unknown
// option each end the run at once with one line, its paths escaped, and
// before any pilot is said to be connected; one that fails after the logs are
// there keeps them and names their folder. A server that ends in the middle
// of the session ends the run the same way. Ctrl-C and SIGTERM end it too;
// ended while it builds, however it is ended, it takes the build with it at
// once. No run leaves a process of its own behind, nor a temporary folder
// other than the logs of a failed run.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build_ending.hpp"
#include "stand_in_checkout.hpp"
#include "support/background_process.hpp"
#include "support/run_process.hpp"
#include "support/sanitizers.hpp"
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

// A UDP port on 127.0.0.1, taken for as long as the object lives. A port
// that cannot be taken fails the test (its number would be 0, which asks
// the server for any free port).
class TakenPort {
public:
    TakenPort() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd_ < 0) {
            ADD_FAILURE() << "socket: " << std::strerror(errno);
            return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            ADD_FAILURE() << "bind to 127.0.0.1: " << std::strerror(errno);
            return;
        }
        if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "getsockname: " << std::strerror(errno);
            return;
        }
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
// is there. None when a thousand numbers from 999 on are all taken.
std::optional<std::string> unanswered_display() {
    for (int n = 999; n < 1999; ++n) {
        const std::string number = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
            !std::filesystem::exists("/tmp/.X" + number + "-lock"))
            return ":" + number;
    }
    return std::nullopt;
}

// Whether `text` holds nothing a terminal would act on: printable ASCII and
// line feeds only (the names the tests give are ASCII but for what must be
// escaped).
bool printable_ascii(const std::string& text) {
    return std::ranges::all_of(text, [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); });
}

// Whether a line of `text` holds each of `words` (runs of whole words).
bool has_line_with(const std::string& text, const std::vector<std::string>& words) {
    return std::ranges::any_of(testing::lines_of(text), [&](const std::string& line) {
        const std::string spaced = " " + line + " ";
        return std::ranges::all_of(
            words, [&](const std::string& word) { return spaced.find(" " + word + " ") != std::string::npos; });
    });
}

// Whether the run's output `out` names the frame of ace and of kite in
// `folder`, which it prints as `shown`, and each is a PNG picture.
::testing::AssertionResult both_pilots_saved_a_frame(const std::string& out, const std::filesystem::path& folder,
                                                     const std::string& shown) {
    if (!has_line(out, "scripts/live: the last frame of each pilot: " + shown + "/ace.png " + shown + "/kite.png"))
        return ::testing::AssertionFailure() << "no line names the frames in " << shown << ":\n" << out;
    for (const char* frame : {"ace.png", "kite.png"})
        if (!testing::read_file(folder / frame).starts_with("\x89PNG\r\n"))
            return ::testing::AssertionFailure() << "not a PNG picture: " << (folder / frame);
    return ::testing::AssertionSuccess();
}

// Each run of the script with the build's programs, without a display, and
// with a temporary folder of its own (TMPDIR) that it must leave empty. As on
// a machine without a desktop session, there is no session's runtime folder
// (XDG_RUNTIME_DIR), where a client's sound library would keep its files.
class LiveScript : public ::testing::Test {
protected:
    // Started in folder `from` where one is named.
    std::unique_ptr<BackgroundProcess> start(const std::vector<std::string>& args,
                                        const std::map<std::string, std::string>& extra = {},
                                        const std::optional<std::filesystem::path>& from = {}) const {
        std::map<std::string, std::string> env = {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
                                                  {"TMPDIR", tmpdir_.string()},
                                                  {"ZORV_LIVE_CLIENT", ZORV_CLIENT_PATH},
                                                  {"ZORV_LIVE_SERVER", ZORV_TEST_GAME_SERVER_PATH}};
        for (const auto& [k, v] : extra) env[k] = v;
        // A client that goes to a display starts the message bus, whose
        // allocations the leak check cannot attribute.
        if (env.contains("DISPLAY")) env["ASAN_OPTIONS"] = testing::asan_options_without_leak_check();
        if (!from)
            return std::make_unique<BackgroundProcess>(live_script, args, env, BackgroundProcess::Group::own);
        std::vector<std::string> in_folder = {"-c", "cd \"$0\" && exec \"$@\"", from->string(), live_script};
        in_folder.insert(in_folder.end(), args.begin(), args.end());
        return std::make_unique<BackgroundProcess>("/bin/sh", in_folder, env, BackgroundProcess::Group::own);
    }

    // The runs after this one get folder `name` of the test's temporary
    // folder as their TMPDIR.
    void use_tmpdir(const std::string& name) {
        tmpdir_ = tmp_ / name;
        std::filesystem::create_directories(tmpdir_);
    }

    // No process of the run's group is left, nor anything in its TMPDIR
    // but the folder `kept` when one is named.
    ::testing::AssertionResult left_nothing(const BackgroundProcess& run,
                                            const std::optional<std::filesystem::path>& kept = {}) const {
        const auto members = run.members();
        if (!members.empty()) {
            auto failure = ::testing::AssertionFailure() << "processes left behind:";
            for (const auto& member : members) failure << "\n  " << member;
            return failure;
        }
        for (const auto& entry : std::filesystem::directory_iterator(tmpdir_))
            if (entry.path() != kept) return ::testing::AssertionFailure() << "left behind: " << entry.path();
        return ::testing::AssertionSuccess();
    }

    // The one folder in the run's TMPDIR, or none.
    std::optional<std::filesystem::path> only_folder_in_tmp() const {
        std::vector<std::filesystem::path> entries;
        for (const auto& entry : std::filesystem::directory_iterator(tmpdir_)) entries.push_back(entry.path());
        if (entries.size() != 1 || !std::filesystem::is_directory(entries.front())) return std::nullopt;
        return entries.front();
    }

    TempDir tmp_;
    std::filesystem::path tmpdir_ = tmp_.path();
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

    EXPECT_TRUE(both_pilots_saved_a_frame(run->out(), frames.path(), frames.path().string()));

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

// A run without a display, after one with two pilots: its frames folder
// holds its own pilot's frame only, not the second pilot's of the run
// before. A run that succeeds removes the logs folder it made.
TEST_F(LiveScript, EachRunClearsTheFramesOfTheRunBefore) {
    TempDir frames;
    const auto stale_ace = frames.write("ace.png", "a frame of the run before");
    const auto stale_kite = frames.write("kite.png", "a frame of the run before");
    // As long as the two pilots' run: a sanitized client takes seconds to draw
    // its first frame.
    auto run = start({"--seconds", "8", "--frames", frames.path().string()});
    ASSERT_EQ(run->wait(240s), 0) << run->out() << run->err();
    EXPECT_EQ(run->err(), "");
    EXPECT_TRUE(left_nothing(*run));
    EXPECT_TRUE(testing::read_file(stale_ace).starts_with("\x89PNG\r\n"));
    EXPECT_FALSE(std::filesystem::exists(stale_kite));
}

// A relative TMPDIR names a folder where the script was started, as the
// programs named in ZORV_LIVE_CLIENT and ZORV_LIVE_SERVER do, not in the
// checkout it changes to.
TEST_F(LiveScript, ARelativeTmpdirIsTakenFromWhereTheScriptWasStarted) {
    TempDir frames;
    use_tmpdir("reltmp");
    auto run = start({"--seconds", "5", "--frames", frames.path().string()}, {{"TMPDIR", "reltmp"}}, tmp_.path());
    ASSERT_EQ(run->wait(240s), 0) << run->out() << run->err();
    EXPECT_EQ(run->err(), "");
    EXPECT_TRUE(has_line(run->out(), "scripts/live: the last frame of each pilot: " + (frames / "ace.png").string()))
        << run->out();
    EXPECT_TRUE(testing::read_file(frames / "ace.png").starts_with("\x89PNG\r\n"));
    EXPECT_TRUE(left_nothing(*run));
}

// A TMPDIR, and a frames folder, whose names hold what a terminal acts on
// (a line feed among it) or a byte that is not UTF-8: each pilot's frame is
// saved all the same (the client takes no folder from the environment whose
// name is not UTF-8), and every path printed is escaped as the client
// escapes it.
TEST_F(LiveScript, OddlyNamedFoldersSaveEachPilotsFrameAndArePrintedEscaped) {
    struct Name {
        std::string what, name, escaped;
    };
    const Name names[] = {
        {"controls", "esc\x1b[31m\ncsi\xc2\x9b" "bidi\xe2\x80\xae" "del\x7f",
         "esc\\x1b[31m\\x0acsi\\u009bbidi\\u202edel\\x7f"},
        {"a Latin-1 byte", "caf\xe9", "caf\\xe9"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.what);
        use_tmpdir("tmp-" + n.name);
        TempDir frames_root;
        const auto frames = frames_root / n.name;
        auto run = start({"--pilots", "2", "--seconds", "8", "--frames", frames.string()});
        ASSERT_EQ(run->wait(240s), 0) << run->out() << run->err();
        EXPECT_EQ(run->err(), "");
        EXPECT_TRUE(printable_ascii(run->out())) << run->out();
        EXPECT_TRUE(both_pilots_saved_a_frame(run->out(), frames, (frames_root.path() / n.escaped).string()));
        EXPECT_TRUE(left_nothing(*run));
    }
}

// The process id of the run's test game server; none when it has none.
std::optional<pid_t> server_of(const BackgroundProcess& run) {
    const std::string server = std::string(ZORV_TEST_GAME_SERVER_PATH) + " ";
    for (const auto& member : run.members()) {
        const auto space = member.find(' ');
        if (member.compare(space + 1, server.size(), server) == 0) return std::stoi(member.substr(0, space));
    }
    return std::nullopt;
}

// The test game server ends in the middle of a session while the pilot
// flies on (it would tell only after a minute, and only on its screen): the
// run ends with one line that says so instead of flying on until --seconds
// and ending well, and keeps its logs.
TEST_F(LiveScript, TheServersEndInTheMiddleOfTheSessionEndsTheRunAndKeepsItsLogs) {
    TempDir frames;
    auto run = start({"--seconds", "20", "--frames", frames.path().string()});
    ASSERT_TRUE(run->wait_until([&] { return has_line(run->out(), "scripts/live: pilot ace connected"); }, 120s))
        << run->out() << run->err();
    const auto server = server_of(*run);
    ASSERT_TRUE(server) << "no test game server among the run's processes";
    ASSERT_EQ(kill(*server, SIGKILL), 0) << std::strerror(errno);

    EXPECT_EQ(run->wait(60s), 1) << run->out() << run->err();
    const auto logs = only_folder_in_tmp();
    ASSERT_TRUE(logs) << "no logs folder kept";
    EXPECT_EQ(run->err(), "scripts/live: the test game server ended in the middle of the session: it was ended by "
                          "SIGKILL; logs in " + logs->string() + "\n");
    for (const char* file : {"server.out", "server-summary.txt", "ace.err", "live.err"})
        EXPECT_TRUE(std::filesystem::exists(*logs / file)) << file;
    EXPECT_TRUE(left_nothing(*run, logs));
}

// What ends a run at once, and the one line it says.
struct Failure {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // The line on standard error without "scripts/live: " before it, nor the
    // logs folder after it; only its beginning when it ends with "...".
    std::string cause;
    // A file the logs folder must hold, where the run got as far as making
    // one; empty where it ends before.
    std::string logged = {};
    // The logs folder given with --logs; the run keeps one of its own in
    // TMPDIR otherwise.
    std::optional<std::filesystem::path> logs = {};
};

TEST_F(LiveScript, EachFailureEndsTheRunWithOneLineKeepsItsLogsAndLeavesNothingElse) {
    const TakenPort taken;
    TempDir fixtures, given_logs;
    // A server that never says it listens, a client that crashes and one
    // whose error speaks of the video mode and the display but does not
    // come from reaching no display.
    const auto mute_server = fixtures.write("mute_server", "#!/bin/sh\nexec sleep 120\n");
    const auto crashing_client = fixtures.write("crashing_client", "#!/bin/sh\nkill -ABRT $$\n");
    const std::string video_error = "SDL client error: the video mode 640x480 is refused by display 0";
    const auto video_client =
        fixtures.write("video_client", "#!/bin/sh\necho 'zorv_client: " + video_error + "' >&2\nexit 1\n");
    // A client that says which runtime folder it was given: a desktop
    // session's stays the client's, where its sound server (and a Wayland
    // display) is found.
    const auto runtime_client = fixtures.write(
        "runtime_client", "#!/bin/sh\necho \"zorv_client: runtime folder $XDG_RUNTIME_DIR\" >&2\nexit 1\n");
    const std::string session_runtime = (fixtures / "session-runtime").string();
    for (const auto& program : {mute_server, crashing_client, video_client, runtime_client})
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // A folder cannot be made under a file, nor a file in /proc.
    const std::string under_a_file = (mute_server / "logs").string();
    const std::optional<std::string> unanswered = unanswered_display();
    ASSERT_TRUE(unanswered) << "every display number from 999 to 1998 is taken";
    const std::string display = *unanswered;
    const std::string beyond_64_bits = "18446744073709551617";  // 2^64 + 1
    const std::vector<Failure> cases = {
        {"a taken port", {"--port", taken.port(), "--logs", given_logs.path().string()}, {},
         "the test game server did not start: cannot listen on 127.0.0.1 port " + taken.port() +
             ": the port is taken",
         "server.err", given_logs.path()},
        {"a server that ends at once", {}, {{"ZORV_LIVE_SERVER", "/bin/false"}},
         "the test game server did not start: it ended with status 1 before it listened", "server.err"},
        {"a server that never listens", {}, {{"ZORV_LIVE_SERVER", mute_server.string()}},
         "the test game server did not start: it did not listen within 10 s", "server.err"},
        {"a pilot that crashes", {}, {{"ZORV_LIVE_CLIENT", crashing_client.string()}},
         "pilot ace ended with status 134: it was ended by SIGABRT", "ace.err"},
        // A windowed pilot, whose sound library leaves nothing in TMPDIR.
        {"a display that does not answer", {"--pilots", "2"}, {{"DISPLAY", display}},
         "no display answers at " + display + " (pilot ace: SDL client error: no display to open a window on ...",
         "ace.err"},
        {"one pilot and a display that does not answer", {}, {{"DISPLAY", display}},
         "no display answers at " + display + " (pilot ace: SDL client error: no display to open a window on ...",
         "ace.err"},
        {"a session's runtime folder", {},
         {{"XDG_RUNTIME_DIR", session_runtime}, {"ZORV_LIVE_CLIENT", runtime_client.string()}},
         "pilot ace ended with status 1: runtime folder " + session_runtime, "ace.err"},
        {"a client error that only mentions the display", {},
         {{"DISPLAY", display}, {"ZORV_LIVE_CLIENT", video_client.string()}},
         "pilot ace ended with status 1: " + video_error, "ace.err"},
        {"a logs folder that cannot be made", {"--logs", under_a_file}, {},
         "cannot make the logs folder " + under_a_file + ": Not a directory"},
        {"a frames folder that cannot be made", {"--frames", under_a_file}, {},
         "cannot make the frames folder " + under_a_file + ": Not a directory"},
        {"a logs folder named with a line feed that cannot be made",
         {"--logs", under_a_file + "\nscripts/live: forged"}, {},
         "cannot make the logs folder " + under_a_file + "\\x0ascripts/live: forged: Not a directory"},
        {"a logs folder where no file can be made", {"--logs", "/proc"}, {}, "cannot write in the logs folder /proc"},
        {"a TMPDIR named with a line feed where no folder can be made", {},
         {{"TMPDIR", "/proc/tmp\nscripts/live: forged"}},
         "cannot make a temporary folder in /proc/tmp\\x0ascripts/live: forged"},
        {"a port beyond the shell's integers", {"--port", beyond_64_bits}, {},
         "--port takes a whole number up to 65535, not '" + beyond_64_bits + "'"},
        {"seconds beyond the shell's integers", {"--seconds", beyond_64_bits}, {},
         "--seconds takes a whole number up to 86400, not '" + beyond_64_bits + "'"},
        {"an unknown option", {"--frob"}, {},
         "unknown option '--frob' (scripts/live --help lists them; client arguments go after --)"},
        {"a bad value", {"--pilots", "3"}, {}, "--pilots takes 1 or 2, not '3'"},
        // Escaped as the client escapes: a surrogate, overlong forms, a
        // sequence cut short and one beyond U+10FFFF byte by byte, the C1
        // controls and the isolates as the character, an emoji kept.
        {"an option of bytes a terminal would act on",
         {"--a\xed\xa0\x80|\xc0\xaf|\xe0\x80\x80|\xe2\x80|\xf4\x90\x80\x80|\xc2\x85|\xe2\x81\xa6|"
          "\xf0\x9f\x98\x80|\xe2\x82"},
         {},
         "unknown option '--a\\xed\\xa0\\x80|\\xc0\\xaf|\\xe0\\x80\\x80|\\xe2\\x80|\\xf4\\x90\\x80\\x80|\\u0085|"
         "\\u2066|\xf0\x9f\x98\x80|\\xe2\\x82' (scripts/live --help lists them; client arguments go after --)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = start(c.args, c.env);
        EXPECT_EQ(run->wait(90s), 1) << run->out() << run->err();
        const std::string err = run->err();
        EXPECT_EQ(testing::line_count(err), 1) << err;
        // No pilot is said to be connected, nor told of its throttle, before
        // the run ends on its failure.
        EXPECT_TRUE(testing::starting_with(run->out(), "scripts/live: pilot").empty() &&
                    testing::starting_with(run->out(), "scripts/live: the throttle").empty())
            << run->out();
        const std::optional<std::filesystem::path> logs =
            c.logged.empty() ? std::nullopt : c.logs ? c.logs : only_folder_in_tmp();
        const std::string prefix = "scripts/live: " + c.cause.substr(0, c.cause.size() - (c.cause.ends_with("...") ? 3 : 0));
        const std::string suffix = logs ? "; logs in " + logs->string() + "\n" : "\n";
        if (c.cause.ends_with("..."))
            EXPECT_TRUE(err.starts_with(prefix) && err.ends_with(suffix)) << err << "expected " << prefix << "..." << suffix;
        else
            EXPECT_EQ(err, prefix + suffix);
        if (!c.logged.empty()) {
            EXPECT_TRUE(logs) << "no logs folder kept";
            if (logs) {
                EXPECT_TRUE(std::filesystem::exists(*logs / c.logged)) << *logs;
                EXPECT_TRUE(std::filesystem::exists(*logs / "live.err")) << *logs;
            }
        }
        EXPECT_TRUE(left_nothing(*run, c.logs ? std::nullopt : logs));
        // The next case starts from an empty TMPDIR, whatever this one left.
        std::vector<std::filesystem::path> left;
        for (const auto& entry : std::filesystem::directory_iterator(tmpdir_)) left.push_back(entry.path());
        for (const auto& entry : left) std::filesystem::remove_all(entry);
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

// Ended while it builds the client and the server, by SIGTERM to the script
// alone or SIGKILL to its process group: the build ends with it at once
// (build_ending.hpp).
TEST(LiveScriptBuild, ABuildUnderWayEndsWithTheScriptHoweverTheScriptIsEnded) {
    testing::StandInCheckout checkout("live");
    testing::expect_the_build_to_end_with_the_script(checkout, {});
}

}  // namespace
}  // namespace zorv_client
