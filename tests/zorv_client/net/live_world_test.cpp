// A short sortie of the network runtime against the test game server's
// world: join, spawn, two seconds of controls with a gun shot, a bomb and a
// team chat, then quit. The update frames must follow the controls and
// acknowledge them in order, and the server's summary must tell the session.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

#include "support/captured_stderr.hpp"
#include "support/client_config.hpp"
#include "support/game_server_process.hpp"
#include "zorv_client/net/runtime.hpp"

namespace zorv_client::net {
namespace {

using namespace std::chrono_literals;
namespace proto = zorv_protocol;
using testing::GameServerProcess;
using zorv_client::testing::CapturedStderr;

constexpr std::uint32_t kControls = 120;
constexpr std::uint32_t kShotSeq = 30;
constexpr std::uint32_t kBombSeq = 60;

// The controls sent with each sequence number: a different stick position
// every time, so that a frame shows which control it applied.
proto::FlightControlInput controls_of(std::uint32_t seq) {
    proto::FlightControlInput c;
    c.pitch = static_cast<std::int16_t>(static_cast<int>(seq % 23) - 11);
    c.roll = static_cast<std::int16_t>(static_cast<int>(seq % 7) - 3);
    c.throttle = 220;
    c.fire_primary = seq == kShotSeq;
    c.fire_secondary = seq == kBombSeq;
    return c;
}

// What an update frame says about the player's aircraft.
struct PlayerState {
    std::uint32_t tick = 0;
    std::optional<std::uint32_t> ack;
    proto::AircraftControlState controls;
    proto::FixedVec3 position;
};

std::optional<PlayerState> player_state(const proto::UpdateDownlinkFrame& frame, const std::string& id) {
    if (const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&frame.value)) {
        for (const auto& a : tick->aircraft)
            if (a.aircraft_id == id) return PlayerState{tick->tick, a.applied_input_seq, a.controls, a.position};
    } else if (const auto* movement = std::get_if<proto::SessionMovementUpdate>(&frame.value)) {
        for (const auto& a : movement->aircraft)
            if (a.aircraft_id == id)
                return PlayerState{movement->tick, a.applied_input_seq, a.controls,
                                   {a.position[0], a.position[1], a.position[2]}};
    }
    return std::nullopt;
}

// The number after "seq=" in a summary line.
std::uint32_t seq_of(const std::string& line) {
    const auto at = line.find(" seq=");
    return at == std::string::npos ? 0 : static_cast<std::uint32_t>(std::stoul(line.substr(at + 5)));
}

std::uint32_t tick_of(const proto::UpdateDownlinkFrame& frame) {
    return std::visit([](const auto& payload) { return payload.tick; }, frame.value);
}

struct LiveWorld : ::testing::Test {
    void SetUp() override {
        server.emplace("127.0.0.1", std::vector<std::string>{"--dev-auth-fixture"});
        ASSERT_TRUE(server->port()) << "the test game server did not start";
        auto spawned = ClientRuntime::spawn(testing::client_config(
            {"--server-addr", "127.0.0.1:" + std::to_string(*server->port()), "--server-name", "localhost",
             "--server-cert", server->cert_path(), "--server-trust-mode", "local-certificate", "--dev-auth-fixture",
             "--auto-spawn"}));
        ASSERT_TRUE(spawned) << spawned.error().message();
        runtime.emplace(std::move(*spawned));
    }

    void TearDown() override {
        if (runtime) (void)std::move(*runtime).shutdown();
    }

    // Takes every waiting event; true once `done` held for one of them.
    bool drain(const std::function<bool(const NetworkEvent&)>& done = {}) {
        bool matched = false;
        while (true) {
            auto event = runtime->try_next_event();
            if (!event || !*event) return matched;
            if (auto* fatal = std::get_if<NetworkEvent::Fatal>(&(*event)->value)) fatals.push_back(fatal->message);
            if (auto* update = std::get_if<NetworkEvent::Update>(&(*event)->value))
                updates.push_back(*update->update.frame);
            if (auto* frame = std::get_if<NetworkEvent::ReliableFrame>(&(*event)->value))
                reliable.push_back(std::get<0>(frame->frame.value).message);
            matched = matched || (done && done(**event));
        }
    }

    // Drains until `done` holds for an event, within a generous guard.
    bool wait_for(const std::function<bool(const NetworkEvent&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (drain(done)) return true;
            if (!fatals.empty()) return false;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    template <class Message>
    std::vector<Message> reliable_of() const {
        std::vector<Message> out;
        for (const auto& m : reliable)
            if (const auto* found = std::get_if<Message>(&m.value)) out.push_back(*found);
        return out;
    }

    std::vector<proto::CombatSignal> combat_signals() const {
        std::vector<proto::CombatSignal> out;
        for (const auto& frame : updates)
            if (const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&frame.value))
                out.insert(out.end(), tick->signaling.combat.begin(), tick->signaling.combat.end());
        return out;
    }

    // Declared first: the capture covers the server and the runtime from
    // their start to their end.
    CapturedStderr stderr_;
    std::optional<GameServerProcess> server;
    std::optional<ClientRuntime> runtime;
    std::vector<proto::UpdateDownlinkFrame> updates;
    std::vector<proto::ServerReliableMessage> reliable;
    std::vector<std::string> fatals;
};

TEST_F(LiveWorld, ASortieIsFlownAcknowledgedAndSummarised) {
    std::string aircraft;
    ASSERT_TRUE(wait_for([&](const NetworkEvent& e) {
        const auto* frame = std::get_if<NetworkEvent::ReliableFrame>(&e.value);
        if (!frame) return false;
        const auto* ack = std::get_if<proto::ServerAck>(&std::get<0>(frame->frame.value).message.value);
        if (!ack || !ack->spawn_assignment) return false;
        aircraft = ack->spawn_assignment->aircraft_id;
        return true;
    })) << (fatals.empty() ? "no spawn assignment" : fatals.front());
    EXPECT_EQ(aircraft, "ac-1");

    ASSERT_TRUE(runtime->send_chat_message(proto::ChatChannel::team, "on my wing\nbreak left"));
    for (std::uint32_t seq = 1; seq <= kControls; ++seq) {
        std::optional<proto::ShotReport> gun, bomb;
        if (seq == kShotSeq) gun = proto::ShotReport{.reference_tick = seq, .client_shot_id = 17};
        if (seq == kBombSeq) bomb = proto::ShotReport{.reference_tick = seq};
        ASSERT_TRUE(runtime->send_control(seq, aircraft, controls_of(seq), gun, bomb));
        drain();
        std::this_thread::sleep_for(16ms);  // about one frame of the frame loop
    }
    ASSERT_TRUE(wait_for([&](const NetworkEvent& e) {
        const auto* update = std::get_if<NetworkEvent::Update>(&e.value);
        if (!update) return false;
        const auto state = player_state(*update->update.frame, aircraft);
        return state && state->ack == kControls;
    })) << (fatals.empty() ? "the last control was never acknowledged" : fatals.front());
    ASSERT_TRUE(std::move(*runtime).shutdown());
    runtime.reset();
    ASSERT_TRUE(server->wait_for_exit(30s));
    ASSERT_TRUE(fatals.empty()) << fatals.front();

    // The update lane starts with a snapshot of the session, and its ticks
    // rise frame by frame.
    ASSERT_FALSE(updates.empty());
    const auto* snapshot = std::get_if<proto::SessionSnapshot>(&updates.front().value);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->session_id, "session-alpha");
    EXPECT_EQ(snapshot->members.size(), 2u);
    for (std::size_t i = 1; i < updates.size(); ++i) ASSERT_EQ(tick_of(updates[i]), tick_of(updates[i - 1]) + 1) << i;

    // Each frame applies the control it acknowledges; the acknowledgements
    // rise to the last control and the aircraft moves.
    std::optional<std::uint32_t> last_ack;
    std::uint32_t distinct_acks = 0;
    std::optional<proto::FixedVec3> first_position, last_position;
    for (const auto& frame : updates) {
        const auto state = player_state(frame, aircraft);
        if (!state) continue;
        if (!first_position) first_position = state->position;
        last_position = state->position;
        if (!state->ack) {
            ASSERT_FALSE(last_ack) << "an acknowledgement went missing at tick " << state->tick;
            continue;
        }
        const auto sent = controls_of(*state->ack);
        EXPECT_EQ(state->controls, (proto::AircraftControlState{sent.pitch, sent.roll, sent.yaw, sent.throttle}))
            << "tick " << state->tick << " acknowledges " << *state->ack;
        if (last_ack) {
            ASSERT_GE(*state->ack, *last_ack) << "tick " << state->tick;
        }
        if (!last_ack || *state->ack > *last_ack) ++distinct_acks;
        last_ack = state->ack;
    }
    EXPECT_EQ(last_ack, kControls);
    EXPECT_GT(distinct_acks, kControls / 4);
    ASSERT_TRUE(first_position && last_position);
    EXPECT_NE(*first_position, *last_position);

    // The shot and the bomb are answered on the update lane.
    bool gun_fired = false, bomb_released = false, shot_resolved = false;
    for (const auto& signal : combat_signals()) {
        if (const auto* fired = std::get_if<proto::WeaponFiredSignal>(&signal.value)) {
            gun_fired = gun_fired || (fired->aircraft_id == aircraft && fired->weapon == proto::CombatWeaponKind::primary);
            bomb_released =
                bomb_released || (fired->aircraft_id == aircraft && fired->weapon == proto::CombatWeaponKind::secondary);
        }
        if (const auto* resolved = std::get_if<proto::ProjectileResolvedSignal>(&signal.value))
            shot_resolved = shot_resolved || (resolved->aircraft_id == aircraft && resolved->client_shot_id == 17u);
    }
    EXPECT_TRUE(gun_fired);
    EXPECT_TRUE(bomb_released);
    EXPECT_TRUE(shot_resolved);

    // The team chat comes back as a chat line with its acknowledgement.
    const auto chats = reliable_of<proto::ServerChatMessage>();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].channel, proto::ChatChannel::team);
    EXPECT_EQ(chats[0].text, "on my wing\nbreak left");
    EXPECT_EQ(chats[0].callsign, "ace");
    bool chat_acknowledged = false;
    for (const auto& a : reliable_of<proto::ServerAck>())
        chat_acknowledged = chat_acknowledged || a.detail == "chat accepted " + chats[0].message_id;
    EXPECT_TRUE(chat_acknowledged);

    // The summary: the set-up, every control in order with the two shot
    // reports and the chat among them, and the close.
    const auto summary = server->summary();
    ASSERT_GE(summary.size(), 5u);
    EXPECT_EQ(summary[0], "hello callsign=ace");
    EXPECT_EQ(summary[1], "authenticate credential=access_token client_version=0.3.2 protocol_version=10 accepted=1");
    EXPECT_EQ(summary[2], "join session=session-alpha side=- field=- takeover=0");
    EXPECT_EQ(summary[3], "spawn aircraft=- placed=1 assigned=ac-1");
    std::vector<std::string> reports, chat_lines;
    std::vector<std::uint32_t> control_seqs;
    std::optional<std::string> gun_control;
    for (const auto& line : summary) {
        if (line.starts_with("control ")) {
            control_seqs.push_back(seq_of(line));
            EXPECT_NE(line.find(" aircraft=ac-1 "), std::string::npos) << line;
            if (line.find(" fire_primary=1 ") != std::string::npos) gun_control = line;
        }
        if (line.starts_with("shot_report ")) reports.push_back(line);
        if (line.starts_with("chat ")) chat_lines.push_back(line);
    }
    // Controls sent within one uplink tick leave as one, under the newest
    // sequence number, so some numbers may be missing.
    ASSERT_GT(control_seqs.size(), kControls / 4);
    EXPECT_EQ(std::ranges::adjacent_find(control_seqs, std::greater_equal<>{}), control_seqs.end())
        << "the sequence numbers do not rise";
    EXPECT_EQ(control_seqs.back(), kControls);
    ASSERT_TRUE(gun_control);
    EXPECT_TRUE(gun_control->ends_with(" throttle=220 fire_primary=1 fire_secondary=0 toggle_ignition=0")) << *gun_control;
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(seq_of(reports[0]), seq_of(*gun_control));
    EXPECT_TRUE(reports[0].ends_with(" weapon=primary shot_id=17 reference_tick=30 origin=0,0,0 pitch_mdeg=0 yaw_mdeg=0"))
        << reports[0];
    EXPECT_TRUE(reports[1].ends_with(" weapon=secondary shot_id=- reference_tick=60 origin=0,0,0 pitch_mdeg=0 yaw_mdeg=0"))
        << reports[1];
    EXPECT_EQ(chat_lines, std::vector<std::string>{"chat channel=team text=on my wing\\nbreak left"});
    EXPECT_EQ(summary.back(), "close code=0 reason=client shutdown");
}

}  // namespace
}  // namespace zorv_client::net
