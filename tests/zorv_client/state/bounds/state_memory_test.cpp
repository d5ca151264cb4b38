// The heap the session model holds after a storm of what a hostile server
// may send (every collection filled past its bound, every text far past its
// limit) stays within the figures of state_limits.hpp: each stretch of the
// storm within the bounds of what it fills, and the whole within their sum.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZORV_HEAP_FROM_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORV_HEAP_FROM_SANITIZER 1
#endif

#ifdef ZORV_HEAP_FROM_SANITIZER
#include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

// The bytes of heap in use by the whole program, or none where this build
// cannot tell.
std::optional<std::size_t> heap_in_use() {
#ifdef ZORV_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return std::nullopt;
#endif
}

constexpr std::size_t kMebibyte = std::size_t{1} << 20;

// What a stretch may grow by besides what it fills: blocks freed into the
// allocator's per-thread caches count as in use.
constexpr std::size_t kAllocatorCacheBytes = 256 * 1024;

// An id of exactly kMaxIdBytes, unique by `n`: the number first, so that
// the storm spends its time on memory, not on comparing ids.
std::string long_id(char kind, std::size_t n) {
    std::string id = std::to_string(n);
    id.resize(kMaxIdBytes, kind);
    return id;
}

// One stretch of the storm and the heap bound of what it fills.
struct Stretch {
    const char* what;
    std::size_t bound;
    std::function<void(ClientState&)> storm;
};

// Members and scores past their bound: ids as long as kept, callsigns one
// byte past their limit, and one a frame a mebibyte long. Their sides name
// no side of the world, so the aircraft keep the pilot and profile ids sent.
void roster_storm(ClientState& state) {
    std::size_t n = 0;
    for (std::uint32_t frame = 0; frame < 17; ++frame) {
        SessionReplicatedUpdate u = tick_update(state.tick + 1);
        for (std::size_t i = 0; i < 256; ++i, ++n) {
            SessionMemberSnapshot m = member(long_id('p', n), std::string(i == 0 ? kMebibyte : kMaxNameBytes + 1, 'c'),
                                             long_id('a', n), long_id('s', n));
            m.selected_spawn_field_id = long_id('f', n);
            u.signaling.identity.push_back(identity_signal<0>(std::move(m)));
            u.signaling.member_stats.push_back({long_id('p', n), 1, 1});
        }
        state.apply_tick(std::move(u), true);
    }
}

// Feed lines, notices and chat lines eight times as long as a line kept,
// with keys and message ids as long, more than the feed holds; a few of
// each a mebibyte long.
void feed_storm(ClientState& state) {
    for (std::size_t i = 0; i < kMaxFeedLines + 8; ++i) {
        const std::size_t length = i % 32 == 0 ? kMebibyte : 8 * kMaxShownTextBytes;
        const std::string text(length, static_cast<char>('a' + i % 26));
        state.apply_reliable_frame({ServerNotice{text}});
        ServerChatMessage chat;
        chat.message_id = text + std::to_string(i);
        chat.callsign = text;
        chat.text = text;
        state.apply_reliable_frame({std::move(chat)});
        SessionReplicatedUpdate u = tick_update(state.tick + 1);
        FeedMessage line;
        line.feed_id = text + std::to_string(i);
        line.text = text;
        u.signaling.feed.push_back(std::move(line));
        state.apply_tick(std::move(u), true);
    }
}

// A leaderboard of four times its bound with callsigns four times their
// limit, a few a mebibyte long.
void leaderboard_storm(ClientState& state) {
    LeaderboardSnapshot board;
    for (std::uint32_t i = 0; i < 4 * kMaxLeaderboardRows; ++i)
        board.rows.push_back({i + 1, i, std::string(i % 1024 == 0 ? kMebibyte : 4 * kMaxNameBytes, 'r'), i, i});
    state.apply_reliable_frame({std::move(board)});
}

// A world with four times the sides, airfields and slots kept, every id as
// long as kept and every name a kilobyte.
void world_storm(ClientState& state) {
    SessionReplicatedUpdate u = tick_update(state.tick + 1);
    WorldRuntimeSnapshot& world = u.world;
    world.world_id = std::string(kMebibyte, 'w');
    world.default_spawn_field_id = std::string(kMebibyte, 'd');
    for (std::size_t i = 0; i < 4 * kMaxWorldSides; ++i) world.sides.push_back({long_id('s', i), std::string(1024, 'n')});
    for (std::size_t i = 0; i < 4 * kMaxWorldFields; ++i) {
        WorldRuntimeFieldSnapshot field;
        field.field_id = long_id('f', i);
        field.side_id = long_id('s', i);
        field.display_name = std::string(1024, 'n');
        for (std::size_t j = 0; j < 4 * kMaxFieldSpawnSlots; ++j) field.spawn_slots.push_back({long_id('p', j)});
        for (std::size_t j = 0; j < 4 * kMaxFieldServiceSlots; ++j)
            field.service_slots.push_back({long_id('v', j), std::nullopt});
        world.fields.push_back(std::move(field));
    }
    state.apply_tick(std::move(u), true);
}

StructuralStrikeEvent strike_between(std::string aircraft_id, std::string other_id, std::size_t sections) {
    StructuralStrikeEvent s;
    s.aircraft_id = std::move(aircraft_id);
    s.kind = StructuralStrikeKind::aircraft;
    s.other_aircraft_id = std::move(other_id);
    s.sections.assign(sections, StructuralSection::front);
    return s;
}

// A tick of twenty times as many collisions as a tick remembers, of ids as
// long as kept, and some of ids of a mebibyte.
void contact_storm(ClientState& state) {
    SessionReplicatedUpdate u = tick_update(state.tick + 1);
    for (const auto& [id, record] : state.aircraft) u.aircraft.push_back(record);
    for (std::size_t i = 0; i < 20 * kMaxStructuralContactKeys; ++i)
        u.signaling.combat.push_back({strike_between(long_id('x', i), long_id('y', i), 8)});
    for (std::size_t i = 0; i < 16; ++i)
        u.signaling.combat.push_back({strike_between(std::string(kMebibyte, 'x') + std::to_string(i), "y", 8)});
    state.apply_tick(std::move(u), true);
}

// Bomb verdicts with impacts for aircraft the client never flew: as many as
// it flies projectiles, of ids as long as kept, and more of ids 16 KiB long.
void verdict_storm(ClientState& state) {
    for (int round = 0; round < 2; ++round) {
        SessionReplicatedUpdate u = tick_update(state.tick + 1);
        for (const auto& [id, record] : state.aircraft) u.aircraft.push_back(record);
        for (std::size_t i = 0; i < kMaxLocalProjectiles / 2; ++i) {
            const std::string owner = round == 0 ? long_id('b', i) : std::string(16 * 1024, 'b') + std::to_string(i);
            u.signaling.combat.push_back({ProjectileResolvedSignal{owner, CombatWeaponKind::secondary, std::nullopt,
                                                                   ProjectileOutcomeKind::terrain_impact,
                                                                   FixedVec3{static_cast<std::int32_t>(i), 0, 0}}});
        }
        state.apply_tick(std::move(u), true);
    }
}

// Past the aircraft bound, every id as long as kept, all smoking and firing,
// over more ticks than a history holds, with the remote presentation drawing
// a frame after each.
void aircraft_storm(ClientState& state) {
    state.set_remote_aircraft_presentation_config(RemoteAircraftPresentationConfig{});
    for (std::uint32_t frame = 0; frame < kHeldHistorySamples + 4; ++frame) {
        SessionReplicatedUpdate u = tick_update(state.tick + 1);
        u.aircraft.reserve(kMaxSessionAircraft + 17);
        u.aircraft.push_back(state.aircraft.at("a1"));
        for (std::size_t i = 0; i < kMaxSessionAircraft + 16; ++i) {
            AircraftSnapshot a = aircraft(long_id('a', i), {static_cast<std::int32_t>(frame * 1000 + i), 0, 500});
            a.pilot_id = long_id('p', i);
            a.aircraft_profile_id = long_id('t', i);
            a.status.smoke_present = true;
            a.primary_fire_count = frame;
            u.aircraft.push_back(std::move(a));
        }
        state.apply_tick(std::move(u), true);
        state.update_remote_visual_aircraft_for_render(Duration{16'666'667}, *state.remote_presentation_config);
    }
}

// With the server's tick held still, the remote presentation's queues past
// their bounds: crashes of ids as long as kept and of 16 KiB ones, strikes
// of many sections.
void remote_queue_storm(ClientState& state) {
    for (std::size_t frame = 0; frame < 4; ++frame) {
        SessionReplicatedUpdate u = tick_update(state.tick);
        for (const auto& [id, record] : state.aircraft) u.aircraft.push_back(record);
        for (std::size_t i = 0; i < kMaxPendingRemoteEvents / 2; ++i) {
            u.signaling.lifecycle.push_back(
                {AircraftCrashedEvent{long_id('c', frame * kMaxPendingRemoteEvents + i), std::nullopt, "ground"}});
            if (i % 16 == 0)
                u.signaling.lifecycle.push_back(
                    {AircraftCrashedEvent{std::string(16 * 1024, 'c') + std::to_string(i), std::nullopt, "ground"}});
        }
        for (std::size_t i = 0; i < kMaxStructuralContactKeys; ++i)
            u.signaling.combat.push_back(
                {strike_between(long_id('s', frame * kMaxStructuralContactKeys + i), long_id('o', i), 4'096)});
        state.apply_tick(std::move(u), true);
    }
}

// The identities the state keeps one at a time, each a mebibyte.
void identity_storm(ClientState& state) {
    ServerAuthenticationAck ack;
    ack.handle_display = std::string(kMebibyte, 'h');
    state.apply_reliable_frame({ack});
    state.apply_reliable_frame(
        {SessionLifecycleNotice{std::string(kMebibyte, 's'), SessionLifecycleState::joined, std::string(kMebibyte, 'p')}});
    SessionMovementUpdate u = movement_update(state.tick + 1, {});
    u.session_id = std::string(kMebibyte, 'm');
    state.apply_movement_update(std::move(u), true);
}

TEST(StateMemory, AStormOfLongTextsAndFullCollectionsStaysWithinTheStatedBytes) {
    if (!heap_in_use()) GTEST_SKIP() << "this build cannot tell the heap in use";
    const Stretch stretches[] = {
        {"roster", kRosterHeapBytes + kFeedAndIdentityHeapBytes, roster_storm},
        {"feed, notices and chat", kFeedAndIdentityHeapBytes, feed_storm},
        {"leaderboard", kLeaderboardHeapBytes, leaderboard_storm},
        {"world", kWorldHeapBytes, world_storm},
        {"structural contacts", kContactKeysHeapBytes, contact_storm},
        {"verdicts", kProjectilesHeapBytes, verdict_storm},
        {"aircraft and histories",
         kAircraftHeapBytes + kHistoriesHeapBytes + kRemoteQueuesHeapBytes + kProjectilesHeapBytes +
             kFixedStateHeapBytes,
         aircraft_storm},
        {"remote queues", kRemoteQueuesHeapBytes + kContactKeysHeapBytes, remote_queue_storm},
        {"identities", kFeedAndIdentityHeapBytes, identity_storm},
    };
    const std::size_t before_state = *heap_in_use();
    {
        // The standard-error lines go nowhere: they are not the model's to
        // keep (a chat line's line names its whole message id).
        ClientState state("PILOT", "bundled", "/b", StateDiagnostics{Environment::from_map({}), [](std::string_view) {}});
        join_and_fly(state);
        for (const Stretch& stretch : stretches) {
            SCOPED_TRACE(stretch.what);
            const std::size_t before = *heap_in_use();
            stretch.storm(state);
            const std::size_t after = *heap_in_use();
            const std::size_t grown = after > before ? after - before : 0;
            std::printf("state heap: %-24s +%11zu bytes (bound %11zu), %11zu in all\n", stretch.what, grown,
                        stretch.bound, after - before_state);
            EXPECT_LE(grown, stretch.bound + kAllocatorCacheBytes);
        }
        const std::size_t held = *heap_in_use() - before_state;
        EXPECT_LE(held, kMaxStateHeapBytes + kAllocatorCacheBytes);
        // The storm reached the bounds it was meant to.
        EXPECT_EQ(state.members.size(), kMaxSessionMembers);
        EXPECT_EQ(state.aircraft.size(), kMaxSessionAircraft);
        EXPECT_EQ(state.presentation.histories.size(), kMaxSessionAircraft);
        EXPECT_EQ(state.presentation.histories.begin()->second.samples.size(), kHeldHistorySamples);
        EXPECT_EQ(state.feed.entries().size(), kMaxFeedLines);
        EXPECT_EQ(state.leaderboard.size(), kMaxLeaderboardRows);
        EXPECT_EQ(state.pending_remote_presentation_events.size(), kMaxPendingRemoteEvents);
    }
}

}  // namespace
}  // namespace zorv_client::state
