// The test game server's record files through the executable, while a
// pilot flies: clients that connect and close again and again leave files
// for the first pilots who joined alone, a later pilot's file that cannot be
// written is reported as the first pilot's would be, and a second run on
// the same folder replaces the numbered files of the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/captured_stderr.hpp"
#include "support/game_server_process.hpp"
#include "support/raw_game_client.hpp"
#include "support/temp_dir.hpp"
#include "tools/test_game_server/limits.hpp"

namespace zorv_client::net {
namespace {

using namespace std::chrono_literals;
namespace proto = zorv_protocol;
using zorv_client::testing::CapturedStderr;
namespace limits = test_game_server::limits;
using testing::GameServerProcess;
using testing::RawGameClient;
using testing::reliable_frame;

class RecordedPilots : public ::testing::Test {
protected:
    // The server, its standard error kept; a pilot joined and flying.
    void start(testing::GameServerSetup setup = {}) {
        steady_.reset();
        server_.reset();
        setup.keep_errors = true;
        server_.emplace("127.0.0.1", std::vector<std::string>{}, setup);
        ASSERT_TRUE(server_->port()) << "the test game server did not start";
        steady_ = join("steady");
        ASSERT_TRUE(steady_);
    }

    // A client that has said hello under `callsign` and, when `joins`,
    // joined the session; none when it did not get that far.
    std::unique_ptr<RawGameClient> connect(const std::string& callsign, bool joins = true) {
        auto connected = RawGameClient::connect(*server_->port(), server_->cert_path());
        EXPECT_TRUE(connected) << connected.error();
        if (!connected) return nullptr;
        std::unique_ptr<RawGameClient> client = std::move(*connected);
        const auto lane = client->open_lane(proto::ClientStreamLane::reliable_uplink);
        EXPECT_TRUE(lane);
        if (!lane) return nullptr;
        client->write(*lane, reliable_frame(proto::ClientHello{callsign}));
        if (joins) client->write(*lane, reliable_frame(proto::SessionJoinRequest{.session_id = "session-alpha"}));
        const auto answered = [&] {
            for (const auto& message : client->reliable)
                if (joins ? std::holds_alternative<proto::SessionLifecycleNotice>(message.value)
                          : std::holds_alternative<proto::ServerNotice>(message.value))
                    return true;
            return false;
        };
        EXPECT_TRUE(turn_until([&] { return answered() || client->ended(); }, *client)) << callsign;
        EXPECT_FALSE(client->ended()) << *client->ended();
        return answered() ? std::move(client) : nullptr;
    }
    std::unique_ptr<RawGameClient> join(const std::string& callsign) { return connect(callsign, true); }

    // Turns the client's loop, and the flying pilot's, until `done` holds;
    // false after a generous guard.
    bool turn_until(const std::function<bool()>& done, RawGameClient& client) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            client.run_for(2ms);
            if (steady_ && steady_.get() != &client) steady_->run_for(1ms);
        }
        return false;
    }

    // Held until the clients and the server have gone.
    CapturedStderr stderr_;
    std::optional<GameServerProcess> server_;
    std::unique_ptr<RawGameClient> steady_;
};

// Clients that connect and close, one after another, while a pilot flies:
// some right after their handshake, some after a hello, some after joining
// the session, more of those than the pilots whose files are kept. The
// folder holds the files of the first pilots who joined, and no others.
TEST_F(RecordedPilots, ConnectAndCloseChurnLeavesTheFilesOfTheFirstPilotsAlone) {
    start();
    constexpr std::size_t rounds = limits::max_recorded_pilots + 4;
    for (std::size_t n = 0; n < rounds; ++n) {
        const std::string name = "churn" + std::to_string(n);
        auto bare = RawGameClient::connect(*server_->port(), server_->cert_path());
        ASSERT_TRUE(bare) << n << ": " << bare.error();
        bare->reset();
        ASSERT_TRUE(connect(name, /*joins=*/false)) << name;
        ASSERT_TRUE(join(name)) << name;
    }
    const auto files = server_->files();
    EXPECT_EQ(files.size(), 1 + 2 * limits::max_recorded_pilots);
    // The steady pilot is the first; the churning ones follow it.
    const std::size_t last = limits::max_recorded_pilots;
    EXPECT_EQ(server_->summary(1).front(), "hello callsign=steady");
    ASSERT_FALSE(server_->summary(last).empty());
    EXPECT_EQ(server_->summary(last).front(), "hello callsign=churn" + std::to_string(last - 2));
    EXPECT_EQ(server_->errors(), "test_game_server: pilot " + std::to_string(last + 1) +
                                     " and those after it leave no record files: they are kept for the first " +
                                     std::to_string(last) + " pilots\n");
}

TEST_F(RecordedPilots, ALaterPilotsFileThatCannotBeWrittenIsReportedAsTheFirstOnesWouldBe) {
    start();
    // A folder where the second pilot's transcript would be.
    std::filesystem::create_directory(server_->transcript_path(2));
    const auto kite = join("kite");
    ASSERT_TRUE(kite);
    EXPECT_EQ(server_->errors(),
              "test_game_server: cannot write --transcript '" + server_->transcript_path(2) + "': Is a directory\n");
    // Its other file is written.
    const auto summary = server_->summary(2);
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary.front(), "hello callsign=kite");
}

// The first run has three pilots, the second one: the second run's files
// are all that is left of either in the folder, beside what is not theirs.
TEST_F(RecordedPilots, ASecondRunOnTheFolderReplacesTheNumberedFilesOfTheFirst) {
    zorv_client::testing::TempDir dir;
    const std::filesystem::path folder = dir / "records";
    start({.folder = folder});
    for (const char* callsign : {"kite", "wren"}) {
        auto pilot = join(callsign);
        ASSERT_TRUE(pilot) << callsign;
    }
    steady_.reset();
    ASSERT_TRUE(server_->wait_for_exit(30s)) << "the server did not end once its pilots had gone";
    ASSERT_EQ(server_->files(),
              (std::vector<std::string>{"server-cert.der", "summary.txt", "summary.txt.2", "summary.txt.3",
                                        "transcript.txt", "transcript.txt.2", "transcript.txt.3"}));
    dir.write("records/notes.txt.2", "not the server's\n");

    start({.folder = folder});
    EXPECT_EQ(server_->files(), (std::vector<std::string>{"notes.txt.2", "server-cert.der", "summary.txt",
                                                          "transcript.txt"}));
    ASSERT_FALSE(server_->summary().empty());
    EXPECT_EQ(server_->summary().front(), "hello callsign=steady");
    EXPECT_EQ(server_->errors(), "");
}

}  // namespace
}  // namespace zorv_client::net
