#include "zorv_client/shell/network_step.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

#include "fake_link.hpp"
#include "zorv_client/net/event_channel.hpp"
#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using namespace state::testing;
using testing::FakeLink;
using zorv_protocol::UpdateDownlinkFrame;

const MonoInstant network_t0 = MonoInstant{} + 500s;

// A clock that moves `step` (1 ms unless set) every time it is read.
struct SteppingClock {
    std::shared_ptr<MonoInstant> now = std::make_shared<MonoInstant>(network_t0);
    nanoseconds step = 1ms;
    FrameClock clock() const {
        auto n = now;
        return {[n, s = step] { return *n += s; }, [] { return WallTime{} + 1'700'000'000s; }};
    }
};

net::NetworkUpdateEvent update_event(UpdateDownlinkFrame frame, MonoInstant received = network_t0) {
    return {std::make_unique<UpdateDownlinkFrame>(std::move(frame)), received, WallTime{} + 1'700'000'000s};
}

net::NetworkEvent::ReliableFrame reliable(zorv_protocol::ServerReliableMessage message) {
    return {zorv_protocol::ReliableDownlinkFrame{zorv_protocol::ProtocolEnvelope<zorv_protocol::ServerReliableMessage>{
        zorv_protocol::protocol_version, std::move(message)}}};
}

std::vector<std::string> ids(const net::NetworkUpdateEvent& e) {
    std::vector<std::string> out;
    if (const auto* m = std::get_if<zorv_protocol::SessionMovementUpdate>(&e.frame->value))
        for (const auto& a : m->aircraft) out.push_back(a.aircraft_id);
    return out;
}

TEST(OwnshipMovement, LatestIndexOfTheOwnMovement) {
    std::deque<net::NetworkUpdateEvent> updates;
    EXPECT_EQ(latest_ownship_movement_update_index(updates, "a1"), std::make_pair(false, std::size_t{0}));
    updates.push_back(update_event({movement_update(1, {movement("a1")})}));
    updates.push_back(update_event({tick_update(2, {aircraft("a1")})}));
    updates.push_back(update_event({movement_update(3, {movement("b2")})}));
    EXPECT_EQ(latest_ownship_movement_update_index(updates, "a1"), std::make_pair(true, std::size_t{0}));
    EXPECT_EQ(latest_ownship_movement_update_index(updates, std::nullopt), std::make_pair(false, std::size_t{3}));
    EXPECT_EQ(latest_ownship_movement_update_index(updates, "b2"), std::make_pair(true, std::size_t{2}));
    EXPECT_EQ(latest_ownship_movement_update_index(updates, "A1"), std::make_pair(false, std::size_t{0}));
}

TEST(OwnshipMovement, OnlyTheNewestOwnMovementIsKept) {
    std::deque<net::NetworkUpdateEvent> updates;
    updates.push_back(update_event({movement_update(1, {movement("a1"), movement("b2")})}));
    updates.push_back(update_event({tick_update(2, {aircraft("a1")})}));
    updates.push_back(update_event({movement_update(3, {movement("b2"), movement("a1")})}));
    updates.push_back(update_event({movement_update(4, {movement("a1")})}));
    updates.push_back(update_event({movement_update(5, {movement("c3")})}));
    EXPECT_EQ(drop_stale_ownship_movement(updates, "a1"), 2u);
    EXPECT_EQ(ids(updates[0]), (std::vector<std::string>{"b2"}));
    EXPECT_EQ(std::get<zorv_protocol::SessionReplicatedUpdate>(updates[1].frame->value).aircraft.size(), 1u);
    EXPECT_EQ(ids(updates[2]), (std::vector<std::string>{"b2"}));
    EXPECT_EQ(ids(updates[3]), (std::vector<std::string>{"a1"}));

    std::deque<net::NetworkUpdateEvent> others;
    others.push_back(update_event({movement_update(1, {movement("b2")})}));
    others.push_back(update_event({movement_update(2, {movement("a1")})}));
    EXPECT_EQ(drop_stale_ownship_movement(others, "a1"), 0u);
    EXPECT_EQ(drop_stale_ownship_movement(updates, std::nullopt), 0u);
}

class NetworkStep : public ::testing::Test {
protected:
    NetworkStep() { join_and_fly(state); }

    std::expected<void, ClientError> run() {
        pass.update_reports.clear();
        return run_network_step(state, link, step, pass, nullptr, clock.clock(), downlink_log, err);
    }
    FakeLink& fake() { return static_cast<FakeLink&>(*link); }

    state::ClientState state = make_state();
    std::unique_ptr<NetworkLink> link = std::make_unique<FakeLink>();
    SteppingClock clock;
    NetworkStepState step{network_t0};
    PassNetwork pass;
    ReliableDownlinkLog downlink_log;
    std::ostringstream err;
};

TEST_F(NetworkStep, ThreeOwnMovementsCountTwoCoalescedAndAllApply) {
    for (std::uint32_t tick : {10u, 11u, 12u})
        fake().push(net::NetworkEvent::Update{update_event({movement_update(tick, {movement("a1"), movement("b2")})})});
    ASSERT_TRUE(run());
    EXPECT_EQ(pass.stats.update_frames, 3u);
    EXPECT_EQ(pass.stats.tick_frames, 3u);
    EXPECT_EQ(pass.stats.ownship_movement_updates_coalesced, 2u);
    ASSERT_EQ(pass.samples.size(), 3u);
    EXPECT_EQ(pass.samples[2].frame_update_index, 3u);
    EXPECT_EQ(pass.samples[1].tick_gap, 1);
    EXPECT_EQ(pass.update_reports.size(), 3u);
    EXPECT_EQ(state.tick, 12u);
}

TEST_F(NetworkStep, ReliableFramesApplyBeforeTheUpdatesOfTheSameDrain) {
    fake().push(net::NetworkEvent::Update{update_event({tick_update(7)})});
    fake().push(reliable({zorv_protocol::ServerNotice{"hello there"}}));
    ASSERT_TRUE(run());
    EXPECT_EQ(state.notice, "hello there");
    EXPECT_EQ(state.notice_tick, 0u);  // stamped before the tick update moved the clock
    EXPECT_EQ(state.tick, 7u);
    EXPECT_EQ(pass.stats.reliable_frames, 1u);
    EXPECT_EQ(err.str(), "client_reliable_downlink kind=notice detail=hello_there\n");
}

TEST_F(NetworkStep, ControlSentNoticesAreTimedAndRecorded) {
    step.local_prediction = true;
    fake().push(net::NetworkEvent::ControlSent{"a1", 5, {.pitch = 3}});
    fake().push(net::NetworkEvent::ControlSent{"a1", 6, {.pitch = 4}});
    ASSERT_TRUE(run());
    EXPECT_EQ(pass.stats.local_control_frames, 2u);
    EXPECT_EQ(step.control_sent_interval, 1ms);
    EXPECT_EQ(step.ack_tracker.outstanding(), 2u);
    EXPECT_EQ(state.last_sent_input_seq, 6u);
    ASSERT_TRUE(step.last_control_sent_at);

    // The server acknowledges input 5.
    state.last_acked_input_seq = 5;
    ASSERT_TRUE(run());
    EXPECT_EQ(step.ack_tracker.last_acked_input_seq(), 5u);
    EXPECT_EQ(step.ack_tracker.outstanding(), 1u);
}

TEST_F(NetworkStep, FatalEventStopsTheDrainWarnsAndReleasesTheRuntime) {
    struct Case {
        std::string text;
        std::string warning;
        // As printed after "client_network_fatal=": control characters, which
        // a server's close reason may carry, escaped.
        std::string shown;
    };
    const std::string reason =
        std::string("QUIC connection failed: closed: bye\r\nclient_network_fatal=forged") + '\0' + '\x7f';
    const Case cases[] = {
        {"  ", "network disconnected", "  "},
        {"", "network disconnected", ""},
        {" QUIC connection failed: idle timeout\n", "network disconnected: QUIC connection failed: idle timeout",
         " QUIC connection failed: idle timeout\\x0a"},
        {reason, "network disconnected: " + reason,
         "QUIC connection failed: closed: bye\\x0d\\x0aclient_network_fatal=forged\\x00\\x7f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        link = std::make_unique<FakeLink>();
        err.str("");
        auto* raw = &fake();
        raw->push(reliable({zorv_protocol::ServerNotice{"before"}}));
        raw->push(net::NetworkEvent::Fatal{c.text});
        raw->push(reliable({zorv_protocol::ServerNotice{"after"}}));
        ASSERT_TRUE(run());
        EXPECT_EQ(link, nullptr);
        EXPECT_EQ(state.notice, c.warning);
        EXPECT_EQ(state.feed.entries().back().text, c.warning);
        EXPECT_EQ(err.str(),
                  "client_reliable_downlink kind=notice detail=before\nclient_network_fatal=" + c.shown + "\n");
        // Without a runtime nothing more is drained.
        ASSERT_TRUE(run());
        EXPECT_EQ(pass.stats, FrameNetworkStats{});
    }
}

TEST_F(NetworkStep, APassTakesAtMostItsShareOfEvents) {
    // More than a pass takes, as a network side refilling the channel as
    // fast as the pass empties it would leave: the rest waits a pass.
    const std::size_t queued = max_events_per_pass + 100;
    for (std::size_t i = 1; i <= queued; ++i)
        fake().push(net::NetworkEvent::ControlSent{"a1", static_cast<std::uint32_t>(i), {}});
    ASSERT_TRUE(run());
    EXPECT_EQ(fake().events_read, max_events_per_pass);
    EXPECT_EQ(pass.stats.local_control_frames, max_events_per_pass);
    ASSERT_TRUE(run());
    EXPECT_EQ(fake().events_read, queued);
    EXPECT_EQ(pass.stats.local_control_frames, 100u);
}

// The ticks of the updates the last pass applied, in order.
std::vector<std::uint32_t> applied_ticks(const PassNetwork& pass) {
    std::vector<std::uint32_t> ticks;
    for (const auto& report : pass.update_reports) ticks.push_back(report.report.server_tick);
    return ticks;
}

// The applications one pass takes when each takes a millisecond.
constexpr std::size_t kPerPass = static_cast<std::size_t>(max_network_apply_time_per_pass.count());

TEST_F(NetworkStep, UpdatesPastTheApplyTimeWaitForTheNextPassesInOrderWhileReliableFramesGoAhead) {
    // Each application reads the clock twice, so takes 1 ms: a pass applies
    // kPerPass of them. Every pass reads the channel: a reliable frame that
    // comes while updates wait is applied at once, ahead of them.
    constexpr std::uint32_t kUpdates = 40;
    static_assert(kUpdates > 2 * kPerPass && kUpdates <= 3 * kPerPass);
    for (std::uint32_t tick = 1; tick <= kUpdates; ++tick)
        fake().push(net::NetworkEvent::Update{update_event({movement_update(tick, {movement("b2")})})});
    std::vector<std::uint32_t> ticks;
    std::vector<std::size_t> per_pass;
    for (int i = 0; i < 3; ++i) {
        if (i == 1) fake().push(reliable({zorv_protocol::ServerNotice{"later"}}));
        ASSERT_TRUE(run());
        EXPECT_EQ(fake().events_read, i == 0 ? kUpdates : kUpdates + 1) << i;
        per_pass.push_back(pass.update_reports.size());
        for (std::uint32_t t : applied_ticks(pass)) ticks.push_back(t);
        EXPECT_EQ(state.tick, ticks.back());
        if (i == 1) {
            EXPECT_EQ(state.notice, "later");
            EXPECT_EQ(state.notice_tick, kPerPass);  // before the second pass's updates
        }
    }
    EXPECT_EQ(per_pass, (std::vector<std::size_t>{kPerPass, kPerPass - 1, kUpdates - 2 * kPerPass + 1}));
    std::vector<std::uint32_t> expected(kUpdates);
    std::iota(expected.begin(), expected.end(), 1u);
    EXPECT_EQ(ticks, expected);
    EXPECT_FALSE(step.holds_work());
}

TEST_F(NetworkStep, ReliableFramesPastTheApplyTimeStayInTheChannel) {
    static_assert(kPerPass < 40);
    for (int i = 0; i < 40; ++i) fake().push(reliable({zorv_protocol::ServerNotice{"n" + std::to_string(i)}}));
    ASSERT_TRUE(run());
    EXPECT_EQ(fake().events_read, kPerPass);
    EXPECT_EQ(pass.stats.reliable_frames, kPerPass);
    EXPECT_EQ(state.notice, "n" + std::to_string(kPerPass - 1));
    while (fake().events_read < 40u && pass.stats.reliable_frames == kPerPass) ASSERT_TRUE(run());
    EXPECT_EQ(fake().events_read, 40u);
    EXPECT_EQ(state.notice, "n39");
}

TEST_F(NetworkStep, FramesSlowerThanThePassBoundStillMoveOnOneAPass) {
    // Every application takes a second. A drain takes at least one event,
    // applies its reliable frames before its updates, and an update that
    // waits keeps the fatal event behind it waiting too.
    clock.step = 1s;
    fake().push(net::NetworkEvent::Update{update_event({tick_update(1)})});
    fake().push(reliable({zorv_protocol::ServerNotice{"hello"}}));
    fake().push(net::NetworkEvent::Update{update_event({tick_update(2)})});
    fake().push(net::NetworkEvent::Update{update_event({tick_update(3)})});
    fake().push(net::NetworkEvent::Fatal{"gone"});

    struct Pass {
        std::size_t events_read;
        std::vector<std::uint32_t> ticks;
        std::size_t waiting;
        bool linked;
    };
    const Pass expected[] = {
        {2, {}, 1, true},   // the update, then the notice, applied: no time is left for the update
        {5, {1}, 2, true},  // the rest taken (nothing was applied yet); the first update applied
        {5, {2}, 1, true},  // nothing taken behind the fatal event; one update applied
        {5, {3}, 0, false}, // the last update, then the fatal event
    };
    for (const Pass& e : expected) {
        SCOPED_TRACE(e.events_read);
        ASSERT_TRUE(run());
        if (link) {
            EXPECT_EQ(fake().events_read, e.events_read);
        }
        EXPECT_EQ(applied_ticks(pass), e.ticks);
        EXPECT_EQ(step.waiting_updates.size(), e.waiting);
        EXPECT_EQ(link != nullptr, e.linked);
        if (state.notice == "hello") {
            EXPECT_EQ(state.notice_tick, 0u);
        }
    }
    EXPECT_EQ(state.notice, "network disconnected: gone");
    EXPECT_EQ(state.notice_tick, 3u);
}

TEST_F(NetworkStep, AFrameLongerThanAPassIsAppliedInSlicesOverSeveralPassesAndWhatFollowsWaits) {
    // Each slice reads the clock twice, so takes 1 ms: a pass applies
    // kPerPass slices, far fewer than a tick update of 3,000 feed lines
    // holds.
    auto big = tick_update(7);
    for (int i = 0; i < 3000; ++i) {
        zorv_protocol::FeedMessage line;
        line.feed_id = "f" + std::to_string(i);
        line.text = "line " + std::to_string(i);
        big.signaling.feed.push_back(line);
    }
    fake().push(net::NetworkEvent::Update{update_event({std::move(big)})});
    fake().push(net::NetworkEvent::Update{update_event({movement_update(8, {movement("b2")})})});

    // The number of the newest line the state holds.
    const auto newest_line = [&] {
        const std::string& text = state.feed.entries().back().text;
        return text.starts_with("line ") ? std::stoi(text.substr(5)) : -1;
    };
    const MonoInstant first_pass_began = *clock.now;
    ASSERT_TRUE(run());
    const MonoInstant first_pass_ended = *clock.now;
    EXPECT_EQ(fake().events_read, 2u);
    EXPECT_TRUE(pass.update_reports.empty());
    ASSERT_TRUE(step.applying);
    // The state is the frame up to the cut: the head and the first lines.
    EXPECT_EQ(state.tick, 7u);
    int newest = newest_line();
    EXPECT_GT(newest, 0);

    // Reliable frames that come meanwhile are taken. A notice speaks only to
    // the player: it is applied at once, between the frame's slices. A spawn
    // assignment waits for the frame under way, and the notice after it
    // waits behind it, in the lane's order.
    fake().push(reliable({zorv_protocol::ServerNotice{"meanwhile"}}));
    zorv_protocol::ServerAck assignment;
    assignment.spawn_assignment = zorv_protocol::SpawnAssignment{"a1", "f1", "s2", "side_a"};
    fake().push(reliable({std::move(assignment)}));
    fake().push(reliable({zorv_protocol::ServerNotice{"later"}}));
    std::vector<std::uint32_t> ticks;
    std::optional<TimedUpdateReport> big_report;
    int passes = 1;
    for (; step.holds_work() && passes < 100; ++passes) {
        ASSERT_TRUE(run());
        EXPECT_EQ(fake().events_read, 5u);
        for (const auto& report : pass.update_reports) {
            if (report.report.server_tick == 7) big_report = report;
            ticks.push_back(report.report.server_tick);
        }
        if (!step.applying) continue;
        if (passes == 1) {
            EXPECT_EQ(state.notice, "meanwhile");
        }
        EXPECT_GT(newest_line(), newest);
        newest = newest_line();
        EXPECT_FALSE(state.notice.starts_with("spawn accepted")) << state.notice;
        EXPECT_NE(state.notice, "later");
    }
    EXPECT_GE(passes, 3);

    // The big frame ends, then the assignment and the notice that waited for it are
    // applied, then the small frame after them; the big frame's report is
    // stamped when its first slice began.
    const auto& entries = state.feed.entries();
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{7, 8}));
    ASSERT_TRUE(big_report);
    EXPECT_GT(big_report->at, first_pass_began);
    EXPECT_LT(big_report->at, first_pass_ended);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.end()[-2].text, "line 2999");
    EXPECT_EQ(entries.back().text, "later");
    EXPECT_EQ(state.notice, "later");
    EXPECT_EQ(state.notice_tick, 7u);
    EXPECT_EQ(state.tick, 8u);
}

// Which reliable frames speak only to the player, and so are applied between
// the slices of an update under way: none that sets the spawn, the player's
// identity or session, or the fields.
TEST(ReliableGoesAhead, OnlyWhatSpeaksToThePlayer) {
    using namespace zorv_protocol;
    using Kind = ServerRejectCode::Kind;
    const auto reject = [](Kind kind, bool naming_a_field = false) {
        ServerReject r;
        r.reason = ServerRejectCode(kind);
        if (naming_a_field) r.spawn_rejection = SpawnRejection{};
        return r;
    };
    ServerAck plain;
    plain.detail = "chat accepted 1";
    ServerAck assigning;
    assigning.spawn_assignment = SpawnAssignment{"a1", "f1", "s2", "side_a"};
    const std::pair<ServerReliableMessage, bool> cases[] = {
        {{ServerNotice{"n"}}, true},
        {{ServerChatMessage{}}, true},
        {{plain}, true},
        {{LeaderboardSnapshot{}}, true},
        {{ServerAuthenticationReject{}}, true},
        {{reject(Kind::client_update_required)}, true},
        {{reject(Kind::join_denied)}, true},
        {{assigning}, false},
        {{reject(Kind::arena_full)}, false},
        {{reject(Kind::making_room)}, false},
        {{reject(Kind::field_full, true)}, false},
        {{ServerAuthenticationAck{}}, false},
        {{SessionLifecycleNotice{}}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(state::ClientState::speaks_only_to_the_player(cases[i].first), cases[i].second) << "case " << i;
}

// A tick update of `lines` feed lines.
zorv_protocol::SessionReplicatedUpdate feed_tick(std::uint32_t tick, std::size_t lines) {
    auto update = tick_update(tick);
    for (std::size_t i = 0; i < lines; ++i) {
        zorv_protocol::FeedMessage line;
        line.feed_id = "f" + std::to_string(i);
        line.text = "line " + std::to_string(i);
        update.signaling.feed.push_back(std::move(line));
    }
    return update;
}

// A frame applied is let go of a slice at a time, the oldest first and
// before anything else, and keeps its share of the backlog until the last
// of it is gone: the readers see its weight as long as it holds memory.
TEST_F(NetworkStep, AFrameKeepsItsShareOfTheBacklogUntilItIsLetGoOfWhole) {
    clock.step = 10ms;  // a slice a pass
    auto [sender, receiver] = net::make_event_channel();
    constexpr std::size_t kLines = 3 * release_slice_elements;
    sender.send(net::NetworkEvent{net::NetworkEvent::Update{update_event({feed_tick(7, kLines)})}});
    sender.send(net::NetworkEvent{net::NetworkEvent::Update{update_event({movement_update(8, {movement("b2")})})}});
    for (int i = 0; i < 2; ++i) fake().events.push_back(std::move(**receiver.try_receive()));
    ASSERT_EQ(sender.backlog(net::Lane::update).frames, 2u);

    bool released_in_steps = false;
    for (int passes = 0; passes < 2000 && (passes == 0 || step.holds_work()); ++passes) {
        ASSERT_TRUE(run());
        const bool big_applied = state.tick >= 7 && !step.applying && state.feed.entries().back().text != "line 0";
        if (!step.releasing.empty()) {
            EXPECT_TRUE(big_applied);
            released_in_steps = true;
            // Nothing is begun while a frame is let go of.
            EXPECT_EQ(state.tick, 7u);
            EXPECT_EQ(sender.backlog(net::Lane::update).frames, 2u);
        }
    }
    EXPECT_TRUE(released_in_steps);
    EXPECT_EQ(state.tick, 8u);
    EXPECT_EQ(sender.backlog(net::Lane::update), net::BacklogWeight{});
}

// Between two passes the frame loop's other steps change what a frame under
// way reads: the remote presentation fires a crash it had queued, taking the
// aircraft out and its pilot's binding with it. The frame goes on from the
// state as they left it, as though it had come after them: its own crash of
// that aircraft names it by its id, no pilot flying it any more.
TEST_F(NetworkStep, AFrameUnderWayGoesOnFromWhatTheOtherStepsLeftBetweenPasses) {
    state.set_remote_aircraft_presentation_config(state::RemoteAircraftPresentationConfig{});
    state.members["p2"] = member("p2", "BRAVO", std::string("b2"), "side_b");
    state.members["p3"] = member("p3", "CHARLIE", std::string("c3"), "side_b");
    state.aircraft["b2"] = aircraft("b2");
    state.aircraft["c3"] = aircraft("c3");
    state.pending_remote_presentation_events.push_back({state::PendingRemotePresentationEvent::Crash{"b2", 10}});

    // c3's crash builds the look-up of who flies what; far more signals
    // than a pass applies follow before b2's.
    auto big = tick_update(50);
    big.signaling.lifecycle.push_back({zorv_protocol::AircraftCrashedEvent{"c3", std::nullopt, "hit"}});
    for (std::size_t i = 0; i < 8 * kPerPass * apply_slice_units; ++i)
        big.signaling.lifecycle.push_back({zorv_protocol::FatalityRecordedEvent{"nobody", std::nullopt, "none"}});
    big.signaling.lifecycle.push_back({zorv_protocol::AircraftCrashedEvent{"b2", std::nullopt, "hit"}});
    fake().push(net::NetworkEvent::Update{update_event({std::move(big)})});

    const auto named = [&](std::string_view text) {
        return std::ranges::count(state::testing::feed_texts(state), std::string(text));
    };
    bool fired_between_passes = false;
    for (int passes = 0; passes < 200 && (passes == 0 || step.holds_work()); ++passes) {
        ASSERT_TRUE(run());
        if (!step.applying || named("CHARLIE crashed") == 0 || fired_between_passes) continue;
        // The frame is under way past c3's crash: the presentation's step
        // fires b2's, as a pass between two slices of the frame does.
        state.update_remote_visual_aircraft_for_render(16ms, state::RemoteAircraftPresentationConfig{});
        ASSERT_FALSE(state.aircraft.contains("b2"));
        ASSERT_FALSE(state.members.at("p2").aircraft_id);
        fired_between_passes = true;
    }
    ASSERT_TRUE(fired_between_passes);
    EXPECT_EQ(named("b2 crashed"), 1);
    EXPECT_EQ(named("BRAVO crashed"), 0);
}

// A clock that stands still still ends a pass: it takes at most its bound
// of slices, and the rest of the frame waits.
TEST_F(NetworkStep, APassTakesAtMostItsBoundOfSlicesWhateverTheClock) {
    clock.step = 0ns;
    fake().push(net::NetworkEvent::Update{update_event({feed_tick(7, (max_slices_per_pass + 10) * apply_slice_units)})});
    ASSERT_TRUE(run());
    EXPECT_TRUE(step.applying);
    ASSERT_TRUE(run());
    EXPECT_FALSE(step.applying);
    EXPECT_EQ(applied_ticks(pass), (std::vector<std::uint32_t>{7}));
}

// A pass that leaves a frame under way leaves what the application put off
// done (the queued remote spawns and events of the aircraft it removed),
// before the rest of the frame loop reads the queues.
TEST_F(NetworkStep, APassThatLeavesAFrameUnderWayLeavesTheQueuesOfTheAircraftItRemovedEmptied) {
    state.set_remote_aircraft_presentation_config(state::RemoteAircraftPresentationConfig{});
    state.aircraft["b2"] = aircraft("b2");
    state.pending_remote_projectile_spawns.push_back({"b2", 7, 1, 0, zorv_protocol::CombatWeaponKind::primary});
    state.pending_remote_projectile_spawns.push_back({"a1", 7, 1, 0, zorv_protocol::CombatWeaponKind::primary});
    state.pending_remote_presentation_events.push_back({state::PendingRemotePresentationEvent::Crash{"b2", 7}});
    // The despawn, then more combat signals than a pass applies after it.
    auto big = tick_update(7);
    big.signaling.lifecycle.push_back({zorv_protocol::AircraftDespawnedEvent{"b2", std::nullopt, "left"}});
    for (std::size_t i = 0; i < 4 * kPerPass * apply_slice_units; ++i)
        big.signaling.combat.push_back({zorv_protocol::WeaponFiredSignal{"a1", {}}});
    fake().push(net::NetworkEvent::Update{update_event({std::move(big)})});

    bool seen = false;
    for (int passes = 0; passes < 20 && !seen; ++passes) {
        ASSERT_TRUE(run());
        if (state.aircraft.contains("b2")) continue;
        ASSERT_TRUE(step.applying) << "the frame ended in the pass that removed the aircraft";
        seen = true;
        ASSERT_EQ(state.pending_remote_projectile_spawns.size(), 1u);
        EXPECT_EQ(state.pending_remote_projectile_spawns[0].aircraft_id, "a1");
        EXPECT_TRUE(state.pending_remote_presentation_events.empty());
    }
    EXPECT_TRUE(seen);
}

TEST_F(NetworkStep, AFloodOfReliableFramesWritesItsLinesAtTheirBoundedRate) {
    // A hundred notices within a tenth of a second: all applied, the first
    // of each second's lines of their kind written.
    for (int i = 0; i < 100; ++i) fake().push(reliable({zorv_protocol::ServerNotice{"n" + std::to_string(i)}}));
    while (fake().events_read < 100u) ASSERT_TRUE(run());
    EXPECT_EQ(state.notice, "n99");
    const std::string lines = err.str();
    EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(lines, '\n')), console_lines_per_kind_per_second);
    EXPECT_TRUE(lines.starts_with("client_reliable_downlink kind=notice detail=n0\n")) << lines;
}

TEST_F(NetworkStep, AClosedEventChannelEndsTheRun) {
    fake().event_channel_closed = true;
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "client event channel closed unexpectedly");
}

// A server's close reason of a megabyte makes a line of a few hundred
// bytes: the text is cut at max_logged_value_bytes, with the mark that says
// how long it was.
TEST(NetworkFatal, TheLineCutsALongText) {
    auto state = make_state();
    std::ostringstream err;
    const std::string text = "QUIC connection failed: closed: " + std::string(std::size_t{1} << 20, 'r');
    handle_network_fatal(state, text, err);
    EXPECT_EQ(err.str(), "client_network_fatal=" + text.substr(0, max_logged_value_bytes) + "..._of_" +
                             std::to_string(text.size()) + "_bytes\n");
}

}  // namespace
}  // namespace zorv_client
