/*
 * Runs the trust-anchor check, the network thread's lifecycle and the error texts without
 * contacting a server. A configuration goes through server_trust_anchor, which yields either
 * certificate bytes, an empty anchor or an error whose exact text is compared.
 * ClientRuntime::spawn is then given short thread bodies in place of a network loop: commands
 * travel to the body through its receiver, events come back through its sender, and shutdown
 * consumes the runtime and reports how the join went. A refused configuration has to stop spawn
 * before the body runs.
 */
#include "zorv_client/net/runtime.hpp"
#include "zorv_client/net/command_receiver.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/client_config.hpp"
#include "support/temp_dir.hpp"
#include "zorv_client/bootstrap/pinned_certificate.hpp"

namespace zorv_client::net {
namespace {

using client_bootstrap::ServerTrustMode;

// The path names a file that does not exist while the pinned bytes are set, so a local-certificate
// case succeeds only when the pin is used. A test that wants the file to be read has to reset the
// pin first.
config::ClientConfig configuration(std::string server_name, ServerTrustMode mode) {
    config::ClientConfig c = testing::client_config();
    c.server_name = std::move(server_name);
    c.server_trust_mode = mode;
    c.server_cert_path = "/nonexistent/zorv-net-test/cert.der";
    c.pinned_server_certificate = std::vector<std::uint8_t>{0x30, 0x82};
    return c;
}

// The error is the complete message, so a change of wording in the client fails the test just as a
// change of the rule does.
struct NameCase {
    const char* name;
    ServerTrustMode mode;
    std::optional<std::string> error;  // none: accepted
};

// A blank name fails in both modes. Beyond that the local-certificate cases accept even
// "localhost" and "x", while public-pki turns down "localhost", IP addresses in several spellings,
// local suffixes and a label with an underscore.
TEST(ServerTrustAnchor, ServerNameRules) {
    const auto pki = ServerTrustMode::public_pki;
    const auto local = ServerTrustMode::local_certificate;
    // The refusal quotes the name as it was configured: "Game.Internal" keeps its capitals and
    // "box.local." its final dot, though neither gets the name past the check.
    const std::string refused = "failed to configure QUIC client: public-pki trust requires a public DNS server name, got ";
    const std::vector<NameCase> cases = {
        {"  \t ", pki, "failed to configure QUIC client: server name must not be empty"},
        {" ", local, "failed to configure QUIC client: server name must not be empty"},
        {"localhost", pki, refused + "localhost"},
        {"203.0.113.7", pki, refused + "203.0.113.7"},
        {"game_server.example.com", pki, refused + "game_server.example.com"},
        {"box.local", pki, refused + "box.local"},
        {"Game.Internal", pki, refused + "Game.Internal"},
        {"127.1", pki, refused + "127.1"},
        {"0x7f.1", pki, refused + "0x7f.1"},
        {"203.0.113.7.", pki, refused + "203.0.113.7."},
        {"3405803783", pki, refused + "3405803783"},
        {"play.example.123", pki, refused + "play.example.123"},
        {"box.local.", pki, refused + "box.local."},
        {"Play.Skarnveil.Example.", pki, std::nullopt},
        {"Play.Skarnveil.Example", pki, std::nullopt},
        {"  play.example.com  ", pki, std::nullopt},
        {"localhost", local, std::nullopt},
        {"x", local, std::nullopt},
    };
    for (const auto& c : cases) {
        auto anchor = server_trust_anchor(configuration(c.name, c.mode));
        if (c.error) {
            ASSERT_FALSE(anchor) << c.name;
            EXPECT_EQ(anchor.error().message(), *c.error);
        } else {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on an anchor that holds a value.
            EXPECT_TRUE(anchor) << c.name << ": " << anchor.error().message();
        }
    }
}

// Covers the three outcomes of an accepted name: the pin, no certificate at all, and the bytes of
// the file once the pin is gone. value() throws on an error, which also fails the test.
TEST(ServerTrustAnchor, AnchorBytesPerTrustMode) {
    // Pinned bytes win and the missing file is never opened.
    EXPECT_EQ(server_trust_anchor(configuration("localhost", ServerTrustMode::local_certificate)).value(),
              TrustAnchor(std::vector<std::uint8_t>{0x30, 0x82}));
    // Public-pki passes no certificate on.
    EXPECT_EQ(server_trust_anchor(configuration("play.example.com", ServerTrustMode::public_pki)).value(),
              TrustAnchor());

    auto without_pin = configuration("localhost", ServerTrustMode::local_certificate);
    without_pin.pinned_server_certificate.reset();
    auto missing = server_trust_anchor(without_pin);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "failed to read server certificate at /nonexistent/zorv-net-test/cert.der: No such file or directory");

    const zorv_client::testing::TempDir dir;
    // The explicit length of 5 keeps the final zero byte; built from the literal alone, the string
    // would stop before it and hold 4 bytes.
    without_pin.server_cert_path = dir.write("cert.der", std::string("\x30\x03\x02\x01\x00", 5)).string();
    EXPECT_EQ(server_trust_anchor(without_pin).value(),
              TrustAnchor(std::vector<std::uint8_t>{0x30, 0x03, 0x02, 0x01, 0x00}));
}

// The size limit is inclusive: a file of exactly max_pinned_certificate_bytes is read, and one
// byte more is refused. The content is filler, so this step looks at the kind and size of the file
// and not at whether it parses as a certificate.
TEST(ServerTrustAnchor, CertificatePathsThatAreNoSmallRegularFileFailWithTheirReason) {
    const zorv_client::testing::TempDir temp;
    const std::filesystem::path& dir = temp.path();
    std::filesystem::create_directories(dir / "folder.der");
    std::ofstream(dir / "huge.der", std::ios::binary) << std::string(client_bootstrap::max_pinned_certificate_bytes + 1, '\x30');
    std::ofstream(dir / "largest.der", std::ios::binary) << std::string(client_bootstrap::max_pinned_certificate_bytes, '\x30');
    // A plain blocking open of a FIFO for reading waits until a writer appears, and none ever does
    // here, so a reader that did not guard against this would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo.der").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::optional<std::string> reason;  // none: read
    } cases[] = {
        {"folder.der", "Is a directory"},
        {"huge.der", "file exceeds the limit of " + std::to_string(client_bootstrap::max_pinned_certificate_bytes) + " bytes"},
        {"fifo.der", "not a regular file"},
        {"largest.der", std::nullopt},
    };
    auto without_pin = configuration("localhost", ServerTrustMode::local_certificate);
    // With the pin left in place none of these files would be opened and the error cases would
    // succeed.
    without_pin.pinned_server_certificate.reset();
    for (const auto& c : cases) {
        without_pin.server_cert_path = (dir / c.name).string();
        auto anchor = server_trust_anchor(without_pin);
        if (!c.reason) {
            EXPECT_TRUE(anchor) << c.name;
            continue;
        }
        ASSERT_FALSE(anchor) << c.name;
        EXPECT_EQ(anchor.error().message(), "failed to read server certificate at " + (dir / c.name).string() + ": " + *c.reason);
    }
}

// Drops the receiving end of the commands before the event sender goes, as
// the network loop does, so the frame loop never sees the events disconnect
// while commands are still accepted.
void ends_at_once(config::ClientConfig, EventSender, TrustAnchor, CommandReceiver commands) {
    // A local is destroyed before the function's parameters are, so moving the receiver here makes
    // it go ahead of the event sender. Left as parameters, their order would depend on the calling
    // convention.
    CommandReceiver dropped = std::move(commands);
}

TEST(ClientRuntime, CommandsFailOnceTheNetworkThreadHasEnded) {
    auto runtime = ClientRuntime::spawn(configuration("localhost", ServerTrustMode::local_certificate), ends_at_once);
    ASSERT_TRUE(runtime);
    // The thread drops its receiving end as it ends; the event channel then
    // disconnects too, which is how the frame loop learns of it.
    for (int i = 0; i < 10'000'000; ++i) {
        // An empty result means no event yet, and an error means the sender is gone. Only the
        // error ends the wait early.
        auto event = runtime->try_next_event();
        if (!event) break;
        std::this_thread::yield();
    }
    // Tells a real disconnect from a loop that merely ran out of rounds; the disconnect must also
    // be reported again on later calls.
    ASSERT_FALSE(runtime->try_next_event());
    EXPECT_EQ(runtime->try_next_event().error().message(), "client event channel closed unexpectedly");
    // One call for each kind of send, because each has to report the closed channel itself. The
    // arguments are ordinary ones, so the channel is the only reason to fail.
    std::vector<std::expected<void, ClientNetworkError>> results = {
        runtime->send_spawn(),
        runtime->send_return_to_ready_room(),
        runtime->send_select_side("red"),
        runtime->send_select_spawn_field("north"),
        runtime->send_text_command("/help"),
        runtime->send_chat_message(zorv_protocol::ChatChannel::global, "hi"),
        runtime->send_control(1, "ac-1", {}, std::nullopt, std::nullopt),
    };
    for (const auto& r : results) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "client command channel closed unexpectedly");
    }
    // Shutdown after the end still succeeds.
    EXPECT_TRUE(std::move(*runtime).shutdown());
}

// The body returns only on Shutdown or after its bounded rounds, and shutdown must then join it
// without an error. A command is queued first, so the body has something to take before the
// Shutdown.
TEST(ClientRuntime, ShutdownReachesTheThreadAndJoinsIt) {
    auto body = [](config::ClientConfig c, EventSender events, TrustAnchor anchor, CommandReceiver commands) {
        // Waits (bounded) for commands and echoes what it saw as events.
        for (int i = 0; i < 10'000'000; ++i) {
            auto command = commands.try_receive();
            if (!command) {
                std::this_thread::yield();
                continue;
            }
            if (std::holds_alternative<NetworkCommand::Shutdown>(command->value)) {
                // An absent anchor counts as 0 bytes, so the text can be built without
                // dereferencing an empty optional.
                events.send({NetworkEvent::Fatal{"shutdown seen by " + c.server_name + " with " +
                                                 std::to_string(anchor ? anchor->size() : 0) + " anchor bytes"}});
                return;
            }
            events.send({NetworkEvent::Fatal{"command " + std::to_string(command->value.index())}});
        }
    };
    auto runtime = ClientRuntime::spawn(configuration("localhost", ServerTrustMode::local_certificate), body);
    ASSERT_TRUE(runtime);
    ASSERT_TRUE(runtime->send_select_side("red"));
    ASSERT_TRUE(std::move(*runtime).shutdown());
}

// An exception leaving a std::thread function would terminate the whole process. It has to be
// caught on the way out and surface as the join error from shutdown.
TEST(ClientRuntime, AThreadThatEndsByACrashFailsTheJoin) {
    auto body = [](config::ClientConfig, EventSender, TrustAnchor, CommandReceiver) {
        throw std::runtime_error("boom");
    };
    auto runtime = ClientRuntime::spawn(configuration("localhost", ServerTrustMode::local_certificate), body);
    ASSERT_TRUE(runtime);
    auto joined = std::move(*runtime).shutdown();
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error().message(), "failed to join client network thread");
}

// "localhost" is not acceptable under public-pki, so spawn returns the error itself. The flag can
// be read without synchronisation because no thread may have been started.
TEST(ClientRuntime, BadSettingsFailBeforeAnyThreadStarts) {
    bool ran = false;
    auto runtime = ClientRuntime::spawn(configuration("localhost", ServerTrustMode::public_pki),
                                        [&ran](config::ClientConfig, EventSender, TrustAnchor, CommandReceiver) {
                                            ran = true;
                                        });
    ASSERT_FALSE(runtime);
    EXPECT_FALSE(ran);
}

TEST(ClientNetworkError, Messages) {
    using E = ClientNetworkError;
    // Each variant adds its own prefix to the detail it carries, except Frame, which passes on the
    // codec error's message unchanged.
    const std::vector<std::pair<E::Variant, std::string>> cases = {
        {E::ReadCertificate{"certs/a.der", "denied"}, "failed to read server certificate at certs/a.der: denied"},
        {E::SpawnThread{"no threads"}, "failed to spawn client network thread: no threads"},
        {E::JoinThread{}, "failed to join client network thread"},
        {E::EventChannelClosed{}, "client event channel closed unexpectedly"},
        {E::CommandChannelClosed{}, "client command channel closed unexpectedly"},
        {E::BindEndpoint{"in use"}, "failed to bind client endpoint: in use"},
        {E::QuicConfiguration{"bad"}, "failed to configure QUIC client: bad"},
        {E::BeginConnection{"refused"}, "failed to begin QUIC connection: refused"},
        {E::Connection{"timed out"}, "QUIC connection failed: timed out"},
        {E::ReadDownlink{"reset"}, "failed to read framed downlink: reset"},
        {E::WriteUplink{"reset"}, "failed to write framed uplink: reset"},
        {E::Frame{zorv_protocol::FrameCodecError(zorv_protocol::FrameCodecError::Deserialize{"x"})}, "failed to deserialize framed payload: x"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(E(error).message(), text);
}

}  // namespace
}  // namespace zorv_client::net
