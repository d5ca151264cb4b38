// The test game server's command line, through the executable: --help
// prints the usage; bad values are refused with a message and the usage
// instead of ending the process any other way; --port is listened on, or
// refused by name when taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/loopback_socket.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace {

using zorv_client::testing::run_process;

// The usage names every fault the server can be asked for.
const std::string usage =
    "usage: test_game_server --listen 127.0.0.1|::1 [--port PORT] --cert-out PATH --transcript PATH\n"
    "                        [--summary PATH] [--dev-auth-fixture] [--misbehave FAULT]\n"
    "                        [--time-limit SECONDS] [--bomb-drop SECONDS] [--head-on] [--reliable-probes]\n"
    "       test_game_server --help\n"
    "Every client that connects flies as a pilot of the one session, on side_a and side_b in turn (or on\n"
    "the side its join asks for). The transcript and summary of the n-th pilot to join are PATH.n from\n"
    "the second on, for the first 16 pilots; a client that never joins has none. A run removes the PATH.n\n"
    "files of the runs before it. The server ends once every client has gone, or at the time limit.\n"
    "  --port PORT          the UDP port to listen on; 0, the default, takes a free one\n"
    "  --bomb-drop SECONDS  the first pilot's aircraft drops a bomb SECONDS after a second pilot spawned\n"
    "  --head-on            the two sides' pilots are placed 1.6 km apart over the middle between the home\n"
    "                       fields, flying at each other, not above their own fields\n"
    "  --reliable-probes    after the spawn, every half second a notice, a chat line and a rejection, each\n"
    "                       saying \"probe-N-sent-at-T\" with T the steady clock in ns when it was sent\n"
    "faults:\n"
    "  wrong-certificate   present a certificate other than the one written to --cert-out\n"
    "  unknown-lane        open the update lane with an unknown lane name\n"
    "  mute                answer nothing, not even the handshake\n"
    "  silent              open no lanes after the handshake\n"
    "  finish-update-lane  after the spawn, finish the update lane and send a notice\n"
    "  zero-length-frame   after the spawn, send a zero-length reliable frame\n"
    "  bad-json            after the spawn, send a reliable frame that is not JSON\n"
    "  huge-length         after the spawn, send an update frame length past the cap\n"
    "  close               after the spawn, close the connection\n"
    "  flood               after the spawn, send movement updates naming 3000 aircraft as fast as flow control allows\n"
    "  fire-storm          after the spawn, send each tick in full form with 1000 aircraft more in a block over the "
    "map\n"
    "                      in front of the pilot, each firing 5 rounds and 5 bombs a tick\n"
    "  crowd               after the spawn, send each tick in full form with 1000 aircraft more all at one point 80 m\n"
    "                      ahead of the pilot, flying as it flies, each firing 5 rounds and 5 bombs a tick\n"
    "  long-callsigns      after the spawn, send 16 MiB tick updates of 16 members joining, each new, with\n"
    "                      callsigns of 1 MiB, back to back as fast as flow control allows\n"
    "  huge-callsign       the same with one member joining a frame, its callsign of 16 MiB\n"
    "  long-feed-lines     after the spawn, send tick updates of one new feed line of 16 MiB, back to back\n"
    "  long-notices        after the spawn, send notices of 16 MiB, back to back\n"
    "  long-chat-lines     after the spawn, send chat lines of 16 MiB, each new, back to back\n"
    "  long-reject-codes   after the spawn, send rejections whose unknown reason code has 16 MiB, back to back\n"
    "  many-crashes        after the spawn, send 16 MiB tick updates of aircraft_crashed signals, as many as fit,\n"
    "                      in the most compact form the client reads, back to back\n"
    "  many-joins          the same of member_joined signals, each a new member\n"
    "  many-kills          the same of kill_confirmed signals\n"
    "  many-feed-lines     the same of feed lines of one byte, each new\n"
    "  many-resets         the same of session_reset events\n"
    "  many-despawns       the same of aircraft_despawned events\n"
    "  all-at-once         every fault from long-callsigns to many-despawns, their frames in turn on both lanes, and\n"
    "                      each tick in full form with 4096 aircraft more as the crowd's, all firing\n"
    "  many-members        after the spawn, send 16 MiB session snapshots of members, as many as fit, in the most\n"
    "                      compact form the client reads, back to back\n"
    "  many-leaderboard-rows\n"
    "                      the same of leaderboards on the reliable lane, as many rows as fit\n"
    "  lists-at-once       many-members and many-leaderboard-rows at once, each on its lane\n"
    "  lists-at-once-crowd\n"
    "                      the same, and each tick in full form with 4096 aircraft more as all-at-once's crowd\n"
    "  updates-at-once-crowd\n"
    "                      all-at-once's frames of the update lane alone, in turn, beside its crowd: the\n"
    "                      reliable lane free\n";

// Asked for, the usage is the whole output, on standard output, and the
// server neither starts nor reads the options after it.
TEST(GameServerOptions, HelpPrintsTheUsageOnStandardOutput) {
    // The first case is the plain request. The second names a certificate path that cannot be
    // written and leaves out --transcript, so a server that checked its options before answering
    // --help would exit with 2 and a refusal. The third puts an unknown option and a bad port
    // behind --help, and either would be refused if it were read.
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        {"--listen", "127.0.0.1", "--cert-out", "/nonexistent/c.der", "--help"},
        {"--help", "--frobnicate", "--port", "http"},
    };
    for (const auto& args : cases) {
        // The three cases have 1, 5 and 4 arguments, so the count alone tells which one failed. A
        // new case needs a count of its own to keep that true.
        SCOPED_TRACE(args.size());
        zorv_client::testing::ProcessOptions options;
        options.args = args;
        const auto result = run_process(ZORV_TEST_GAME_SERVER_PATH, options);
        EXPECT_EQ(result.status, 0);
        // The text is compared whole, so a change to the server's usage, down to a space or a line
        // break, has to be made in the constant above as well.
        EXPECT_EQ(result.out, usage);
        EXPECT_EQ(result.err, "");
    }
}

// One refused command line, shared by the two tests of refusals below.
struct BadOptions {
    std::vector<std::string> args;
    // Only the part that differs between cases: the tests put "test_game_server: " before it and a
    // line break and the usage after it.
    std::string message;
};

TEST(GameServerOptions, BadValuesAreRefusedWithAMessage) {
    // Paths in a folder that must not exist on the machine running the test. They satisfy the two
    // required options, yet a bad value that slipped through would still not start a server: the
    // run would stop at the certificate file, with another message than the one expected.
    const std::vector<std::string> files = {"--cert-out", "/nonexistent/cert.der", "--transcript",
                                            "/nonexistent/transcript.txt"};
    // Puts the file options in front, so the option under test ends the command line. The "needs a
    // value" cases depend on that: after {"--port"} nothing follows, whereas with the files behind
    // it "--cert-out" could be taken for its value. The arguments come by value, so the insertion
    // changes a copy.
    const auto with_files = [&](std::vector<std::string> args) {
        args.insert(args.begin(), files.begin(), files.end());
        return args;
    };
    // The values sit where a careless parse would let them by. "5s" and "2.5" start with valid
    // digits, and 99999999999 is past what 32 bits hold. 65536 is one above the highest port and
    // would wrap to 0 in 16 bits, which asks for a free port; -1 would wrap to 65535. The fault
    // names in the --misbehave message stand in the order of the usage, so a new fault goes into
    // both. The last two cases skip with_files, since each tests the absence of one of those
    // options.
    const std::vector<BadOptions> cases = {
        {with_files({"--time-limit", "abc"}), "--time-limit takes whole seconds from 1 to 86400, not 'abc'"},
        {with_files({"--time-limit", "5s"}), "--time-limit takes whole seconds from 1 to 86400, not '5s'"},
        {with_files({"--time-limit", "0"}), "--time-limit takes whole seconds from 1 to 86400, not '0'"},
        {with_files({"--time-limit", "-3"}), "--time-limit takes whole seconds from 1 to 86400, not '-3'"},
        {with_files({"--time-limit", "99999999999"}),
         "--time-limit takes whole seconds from 1 to 86400, not '99999999999'"},
        {with_files({"--time-limit"}), "--time-limit needs a value"},
        {with_files({"--bomb-drop", "0"}), "--bomb-drop takes whole seconds from 1 to 86400, not '0'"},
        {with_files({"--bomb-drop", "2.5"}), "--bomb-drop takes whole seconds from 1 to 86400, not '2.5'"},
        {with_files({"--bomb-drop"}), "--bomb-drop needs a value"},
        {with_files({"--port", "http"}), "--port takes a port number from 0 to 65535, not 'http'"},
        {with_files({"--port", "65536"}), "--port takes a port number from 0 to 65535, not '65536'"},
        {with_files({"--port", "-1"}), "--port takes a port number from 0 to 65535, not '-1'"},
        {with_files({"--port"}), "--port needs a value"},
        {with_files({"--listen", "10.0.0.1"}), "--listen takes 127.0.0.1 or ::1 (loopback only), not '10.0.0.1'"},
        {with_files({"--misbehave", "explode"}),
         "--misbehave takes one of wrong-certificate, unknown-lane, mute, silent, finish-update-lane, zero-length-frame, "
         "bad-json, huge-length, close, flood, fire-storm, crowd, long-callsigns, huge-callsign, long-feed-lines, "
         "long-notices, long-chat-lines, long-reject-codes, many-crashes, many-joins, many-kills, many-feed-lines, "
         "many-resets, many-despawns, all-at-once, many-members, many-leaderboard-rows, lists-at-once, "
         "lists-at-once-crowd, updates-at-once-crowd, not 'explode'"},
        {with_files({"--summary", ""}), "--summary needs a non-empty value"},
        {with_files({"--frobnicate"}), "unknown option '--frobnicate'"},
        {{"--transcript", "/nonexistent/t.txt"}, "--cert-out is required"},
        {{"--cert-out", "/nonexistent/c.der"}, "--transcript is required"},
    };
    for (const auto& c : cases) {
        // The message names the case here, because many of the cases have the same number of
        // arguments.
        SCOPED_TRACE(c.message);
        zorv_client::testing::ProcessOptions options;
        options.args = c.args;
        const auto result = run_process(ZORV_TEST_GAME_SERVER_PATH, options);
        // 2 is the status for a refused command line; the last test expects 1 when the options are
        // good but the port is taken.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // An exact match, so a second complaint about the same command line would fail it. For
        // {"--port"} the text is "test_game_server: --port needs a value", a line break, then the
        // usage.
        EXPECT_EQ(result.err, "test_game_server: " + c.message + "\n" + usage);
    }
}

// Output files that cannot be written are refused before the server
// listens, instead of leaving a client without the certificate or a test
// without its transcript.
TEST(GameServerOptions, OutputFilesThatCannotBeWrittenAreRefused) {
    // Supplies the writable paths. Each case below has a single bad path among good ones, so the
    // message has to name the right option.
    zorv_client::testing::TempDir dir;
    const std::string cert = (dir / "cert.der").string();
    const std::string transcript = (dir / "transcript.txt").string();
    // The folder itself given as a file path: it exists but cannot be opened for writing, which
    // gives a different system error from a path whose parent is missing.
    const std::string folder = dir.path().string();
    const std::vector<BadOptions> cases = {
        {{"--cert-out", "/nonexistent/c.der", "--transcript", transcript},
         "cannot write --cert-out '/nonexistent/c.der': No such file or directory"},
        {{"--cert-out", folder, "--transcript", transcript}, "cannot write --cert-out '" + folder + "': Is a directory"},
        {{"--cert-out", cert, "--transcript", "/nonexistent/t.txt"},
         "cannot write --transcript '/nonexistent/t.txt': No such file or directory"},
        {{"--cert-out", cert, "--transcript", transcript, "--summary", "/nonexistent/s.txt"},
         "cannot write --summary '/nonexistent/s.txt': No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        zorv_client::testing::ProcessOptions options;
        options.args = c.args;
        // Should a server accept the bad path and start listening after all, it ends by itself
        // after a second and the test fails on the status, where it could otherwise wait for
        // clients that never come.
        options.args.insert(options.args.end(), {"--time-limit", "1"});
        const auto result = run_process(ZORV_TEST_GAME_SERVER_PATH, options);
        // The same status and usage as for a bad value, although the fault shows only when the
        // path is tried.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "test_game_server: " + c.message + "\n" + usage);
    }
}

TEST(GameServerOptions, ListensOnTheGivenPortAndSaysWhenItIsTaken) {
    zorv_client::testing::TempDir dir;
    // Runs the server to its end on the given port. Both runs share the folder and differ in
    // nothing else, so the port being held or free is what decides between the two outcomes. No
    // client connects, so the one-second limit is what ends a run that listens.
    const auto server = [&](const std::string& port) {
        zorv_client::testing::ProcessOptions options;
        options.args = {"--listen", "127.0.0.1", "--port", port, "--cert-out", (dir / "cert.der").string(),
                        "--transcript", (dir / "transcript.txt").string(), "--time-limit", "1"};
        return run_process(ZORV_TEST_GAME_SERVER_PATH, options);
    };
    // Declared outside the block because the second run needs the number after the socket that
    // held it is gone.
    std::string free_port;
    {
        // A UDP port on 127.0.0.1, taken for as long as the socket lives.
        const auto taken = zorv_client::net::testing::LoopbackSocket::bind();
        // Fatal, since the lines below read the port through the socket, which is not there when
        // binding failed.
        ASSERT_TRUE(taken) << taken.error();
        free_port = std::to_string(taken->port());
        // Has to run inside this block: the socket's end releases the port, and the server would
        // then listen instead of refusing.
        const auto refused = server(free_port);
        // 1 and no usage after the message, as the command line itself was right.
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err,
                  "test_game_server: cannot listen on 127.0.0.1 port " + free_port + ": the port is taken\n");
    }
    // The port just given back; the server ends at its time limit.
    const auto listened = server(free_port);
    // A refusal here would put its reason on standard error, so that text is shown with the
    // failure.
    EXPECT_EQ(listened.status, 0) << listened.err;
    // The port printed is the one asked for, not a free one chosen instead: given 50000, the whole
    // output is "listening port=50000" and a line break.
    EXPECT_EQ(listened.out, "listening port=" + free_port + "\n");
}

}  // namespace
