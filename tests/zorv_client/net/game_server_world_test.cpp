// The test game server's world on its own: the order in which it applies the
// player's controls, what it reports per tick, its answers to shots and
// bombs, its scripted bot, the pilots who join, fly and leave together, the
// ready room with its side and airfield choices, the session's scores and
// the text commands it serves.
#include "tools/test_game_server/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <optional>
#include <vector>

#include "tools/session_world/session_world.hpp"

namespace test_game_server {
namespace {

namespace proto = zorv_protocol;

// The given number goes into the command's tick field, and the tests read that same number back
// from the frames as the applied input sequence. The command is addressed to the first player's
// aircraft, so a test that flies another pilot's aircraft overwrites aircraft_id before it queues
// the command.
proto::ControlInputCommand world_control(std::uint32_t seq, std::int16_t pitch = 0) {
    proto::ControlInputCommand c;
    c.tick = seq;
    c.aircraft_id = player_aircraft_id;
    c.controls.pitch = pitch;
    c.controls.throttle = 200;
    return c;
}

// The aircraft's record as a frame carries it, in either form.
struct Seen {
    // Empty for an aircraft that has applied no pilot's control, as the bot's is; otherwise the
    // sequence of the newest control that has taken effect.
    std::optional<std::uint32_t> ack;
    proto::AircraftControlState controls;
    proto::FixedVec3 position;
    std::uint32_t primary_fire_count = 0;
    std::uint8_t bombs_remaining = 0;
    bool crashed = false;
};

// Gives nothing when the frame does not carry the aircraft, which is how the tests notice that one
// has left the world. Both frame forms are brought to the same Seen, so a test can follow an
// aircraft from tick to tick without caring which form a tick happens to take.
std::optional<Seen> aircraft_in(const proto::UpdateDownlinkFrame& frame, std::string_view id) {
    if (const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&frame.value)) {
        for (const auto& a : tick->aircraft)
            if (a.aircraft_id == id)
                return Seen{a.applied_input_seq, a.controls,         a.position,
                            a.primary_fire_count, a.bombs_remaining, a.status.crashed};
    } else if (const auto* movement = std::get_if<proto::SessionMovementUpdate>(&frame.value)) {
        // A movement update holds the position as three array elements and the status as packed
        // bits, so both are unpacked here to match what the full update gives directly.
        for (const auto& a : movement->aircraft)
            if (a.aircraft_id == id)
                return Seen{a.applied_input_seq,
                            a.controls,
                            {a.position[0], a.position[1], a.position[2]},
                            a.primary_fire_count,
                            a.bombs_remaining,
                            a.status_bits().crashed};
    }
    return std::nullopt;
}

// Returned by value on purpose: callers loop over combat_of(world.step()), where the frame is a
// temporary, and a reference into it could dangle once the call is over. A movement update carries
// no signals and gives an empty list, the same answer as a full update in which nobody fought.
std::vector<proto::CombatSignal> combat_of(const proto::UpdateDownlinkFrame& frame) {
    const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&frame.value);
    return tick ? tick->signaling.combat : std::vector<proto::CombatSignal>{};
}

// Keeps the signals in the frame's order and leaves out the other kinds of combat signal, so a
// test can require an exact count of resolved shots even when the same tick also reports a weapon
// fired.
std::vector<proto::ProjectileResolvedSignal> resolved_in(const proto::UpdateDownlinkFrame& frame) {
    std::vector<proto::ProjectileResolvedSignal> out;
    for (const auto& signal : combat_of(frame))
        if (const auto* r = std::get_if<proto::ProjectileResolvedSignal>(&signal.value)) out.push_back(*r);
    return out;
}

// Reads the state between ticks, without stepping the world, so a position taken here is the one
// an aircraft has before the next step moves it. An unknown id is recorded with ADD_FAILURE, since
// the fatal ASSERT macros cannot be used in a function that returns a value; the test then goes on
// with a default aircraft.
proto::AircraftSnapshot snapshot_aircraft(const World& world, std::string_view id) {
    for (const auto& a : world.snapshot().aircraft)
        if (a.aircraft_id == id) return a;
    ADD_FAILURE() << "no aircraft " << id;
    return {};
}

// Naming a callsign in the constructor seats that pilot at once in seat 0, on side_a but without
// an aircraft. GoogleTest builds the fixture anew for each test, so tick counts, chat numbers and
// sequences start afresh every time.
struct WorldTest : ::testing::Test {
    World world{"session-alpha", "ace"};
};

// The player is on the roster with no aircraft id while the bot already flies: the roster has two
// entries, but the list of aircraft has one until spawn is called.
TEST_F(WorldTest, TheSessionStartsWithTheBotAndThePlayerInTheRoster) {
    const proto::SessionSnapshot s = world.snapshot();
    EXPECT_EQ(s.session_id, "session-alpha");
    ASSERT_EQ(s.members.size(), 2u);
    EXPECT_EQ(s.members[0].player_id, player_id);
    EXPECT_EQ(s.members[0].callsign, "ace");
    EXPECT_EQ(s.members[0].aircraft_id, std::nullopt);
    ASSERT_EQ(s.aircraft.size(), 1u);
    EXPECT_EQ(s.aircraft[0].aircraft_id, bot_aircraft_id);
    EXPECT_TRUE(s.aircraft[0].ignition_on);
    EXPECT_EQ(s.world.world_id, "skarnveil_dev_world");
}

// The snapshot's world is the development bundle's: its terrain (so that the
// client draws it), its two sides, the player on side_a and the bot on
// side_b, and its airfields with their spawn slots, the player's place taken
// once it has spawned.
TEST_F(WorldTest, TheSnapshotReportsTheBundlesTerrainSidesAndSpawnSlots) {
    const zorv_assets::CanonicalWorld& bundle = development_world()->get();
    const auto& terrain = bundle.definition.terrain;
    // The expected height range is computed from the bundle's own samples rather than written down
    // as numbers, so the test still holds when the development terrain is edited.
    const auto [low, high] = std::ranges::minmax(bundle.height_samples);
    const proto::WorldRuntimeSnapshot w = world.snapshot().world;
    EXPECT_EQ(w.world_id, bundle.definition.world_id);
    EXPECT_TRUE(w.terrain_enabled);
    EXPECT_EQ(w.terrain_cell_size_mm, terrain.cell_size_mm);
    EXPECT_EQ(w.terrain_min_height_mm, low);
    EXPECT_EQ(w.terrain_max_height_mm, high);
    EXPECT_EQ(w.terrain_bounds_min_mm, (proto::GroundPointMm{-terrain.world_x_bias_mm, -terrain.world_y_bias_mm}));
    // A row of width samples spans width - 1 cells, hence the subtraction before the
    // multiplication. With 5 samples, a cell of 1000 mm and a bias of 2000 mm, the terrain reaches
    // from -2000 to 4 * 1000 - 2000 = 2000 mm.
    EXPECT_EQ(w.terrain_bounds_max_mm,
              (proto::GroundPointMm{static_cast<std::int32_t>(terrain.width - 1) * terrain.cell_size_mm - terrain.world_x_bias_mm,
                                    static_cast<std::int32_t>(terrain.height - 1) * terrain.cell_size_mm -
                                        terrain.world_y_bias_mm}));
    ASSERT_EQ(w.sides.size(), 2u);
    EXPECT_EQ(w.sides[0].side_id, "side_a");
    EXPECT_EQ(w.sides[1].side_id, "side_b");
    ASSERT_EQ(w.fields.size(), bundle.definition.fields.size());
    for (std::size_t f = 0; f < w.fields.size(); ++f) {
        SCOPED_TRACE(w.fields[f].field_id);
        EXPECT_EQ(w.fields[f].spawn_slots.size(), bundle.definition.fields[f].spawn_slots.size());
        EXPECT_GE(w.fields[f].spawn_slots.size(), 1u);
        // Every place is free at this point although the bot is in the air already: the bot
        // occupies no spawn slot on any airfield.
        EXPECT_EQ(w.fields[f].available_spawn_slot_count, w.fields[f].spawn_slot_capacity);
    }
    const auto members = world.snapshot().members;
    EXPECT_EQ(members[0].side_id, std::optional<std::string>("side_a"));
    EXPECT_EQ(members[1].side_id, std::optional<std::string>("side_b"));

    // From here on the player holds one place of its home field. The world is read through a new
    // snapshot, because the one taken above is a copy that does not follow later changes.
    world.spawn();
    const auto spawned = world.snapshot().world;
    const auto home = std::ranges::find(spawned.fields, std::string(player_field_id), &proto::WorldRuntimeFieldSnapshot::field_id);
    ASSERT_NE(home, spawned.fields.end());
    EXPECT_EQ(home->occupied_spawn_slot_count, 1u);
    EXPECT_EQ(home->available_spawn_slot_count + 1, home->spawn_slot_capacity);
}

// Spawning happens between ticks and returns its assignment at once; the other clients learn of it
// from the frame of the next step, which for that reason is a full update and not a movement
// update.
TEST_F(WorldTest, TheSpawnIsReportedByTheNextTickWithTheMemberAndTheAircraft) {
    const proto::SpawnAssignment assignment = world.spawn();
    EXPECT_EQ(assignment.aircraft_id, player_aircraft_id);
    EXPECT_EQ(assignment.field_id, "west_main");
    EXPECT_EQ(assignment.side_id, std::optional<std::string>("side_a"));
    // The frame is kept in a variable because the tick pointer below points into it.
    const auto frame = world.step();
    const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&frame.value);
    ASSERT_NE(tick, nullptr);
    // The world counts from zero and raises the count within the step, so the first frame is
    // numbered 1.
    EXPECT_EQ(tick->tick, 1u);
    ASSERT_EQ(tick->aircraft.size(), 2u);
    EXPECT_EQ(tick->aircraft[0].aircraft_id, player_aircraft_id);  // the player's aircraft first
    EXPECT_EQ(tick->aircraft[0].bombs_remaining, 4);
    ASSERT_EQ(tick->signaling.identity.size(), 1u);
    EXPECT_EQ(tick->signaling.identity[0].change(), proto::IdentitySignal::Change::member_updated);
    EXPECT_EQ(tick->signaling.identity[0].member().aircraft_id, std::optional<std::string>(player_aircraft_id));
    ASSERT_EQ(tick->signaling.lifecycle.size(), 1u);
    EXPECT_EQ(std::get<proto::AircraftSpawnedEvent>(tick->signaling.lifecycle[0].value).pilot_id, player_id);
    EXPECT_EQ(world.snapshot().members[0].aircraft_id, std::optional<std::string>(player_aircraft_id));

    // Quiet ticks are movement updates, once a second a tick update.
    for (std::uint32_t t = 2; t <= 120; ++t) {
        const auto next = world.step();
        // Between 2 and 120 this makes ticks 60 and 120 full updates and all the others movement
        // updates. It holds because nothing worth a signal happens meanwhile; any spawn, shot or
        // roster change would force a full update in between.
        EXPECT_EQ(std::holds_alternative<proto::SessionReplicatedUpdate>(next.value), t % 60 == 0) << t;
        if (const auto* m = std::get_if<proto::SessionMovementUpdate>(&next.value)) {
            EXPECT_EQ(m->tick, t);
            ASSERT_EQ(m->aircraft.size(), 2u);
            EXPECT_EQ(m->aircraft[0].aircraft_id, player_aircraft_id);
        }
    }
}

struct QueueCase {
    const char* name;
    // When set, the world has also accepted control 4 before the case's own control is tried,
    // which gives the older, equal and newer sequences something to be compared with.
    bool spawned;
    proto::ControlInputCommand control;
    bool queued;
};

TEST_F(WorldTest, OnlyNewerControlsForThePlayersAircraftAreQueued) {
    // Sequence 5 would be new enough after control 4, so the aircraft id is the one thing that can
    // get this command refused.
    auto foreign = world_control(5);
    foreign.aircraft_id = bot_aircraft_id;
    const std::vector<QueueCase> cases = {
        {"before the spawn", false, world_control(5), false},
        {"another aircraft", true, foreign, false},
        {"the same sequence again", true, world_control(4), false},
        {"an older sequence", true, world_control(3), false},
        {"a newer sequence", true, world_control(5), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own world, as an accepted control raises the mark against which the
        // next one is measured.
        World fresh("s", "ace");
        if (c.spawned) {
            fresh.spawn();
            // No step follows, so control 4 is still waiting when the case's control arrives. The
            // comparison therefore takes in controls that are queued but not applied yet: 3 and a
            // second 4 are refused, and 5 is accepted.
            ASSERT_TRUE(fresh.queue_control(world_control(4)));
        }
        EXPECT_EQ(fresh.queue_control(c.control), c.queued);
    }
}

TEST_F(WorldTest, ControlsAreAppliedOnePerTickInTheirOrder) {
    world.spawn();
    // Three controls are as many as the queue works off one at a time; with a longer backlog a
    // tick would merge two of them, as the next test shows. Pitches of 5, 10 and 15 tell which
    // control a frame reflects.
    for (std::uint32_t seq = 1; seq <= 3; ++seq)
        ASSERT_TRUE(world.queue_control(world_control(seq, static_cast<std::int16_t>(seq * 5))));
    for (std::uint32_t seq = 1; seq <= 3; ++seq) {
        const auto seen = aircraft_in(world.step(), player_aircraft_id);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->ack, seq);
        EXPECT_EQ(seen->controls.pitch, static_cast<int>(seq * 5));
        EXPECT_EQ(seen->controls.throttle, 200);
    }
    // Without a new control the last one stays applied and acknowledged.
    const auto idle = aircraft_in(world.step(), player_aircraft_id);
    ASSERT_TRUE(idle);
    // The acknowledgement is repeated rather than cleared in a tick that had nothing to apply, so
    // a client can miss a frame and still learn how far its inputs have come.
    EXPECT_EQ(idle->ack, 3u);
    EXPECT_EQ(idle->controls.pitch, 15);
}

// A merged control must not swallow what happens once: a trigger pull and its shot report outlive
// the merge, while stick positions are simply replaced by the newer ones.
TEST_F(WorldTest, ABacklogIsWorkedOffWithoutLosingTriggersOrReports) {
    world.spawn();
    for (std::uint32_t seq = 1; seq <= 8; ++seq) {
        auto c = world_control(seq, static_cast<std::int16_t>(seq));
        // The trigger goes on the first control, the one that is merged with control 2 in the
        // first tick. Control 2 has no trigger and no report, so taking the newer control alone
        // would lose the shot.
        if (seq == 1) {
            c.controls.fire_primary = true;
            c.primary_report = proto::ShotReport{.client_shot_id = 42};
        }
        ASSERT_TRUE(world.queue_control(c));
    }
    // Each tick takes one control, and a second one while more than three wait.
    const std::vector<std::uint32_t> acks = {2, 4, 5, 6, 7, 8};
    // The waiting controls are counted after the first one is taken. Tick one takes 1, seven wait,
    // so it takes 2 as well; tick two takes 3, five wait, so 4 follows; tick three takes 5, and
    // with three left it stops there. Ticks four to six then take 6, 7 and 8 singly.
    for (std::size_t i = 0; i < acks.size(); ++i) {
        const auto frame = world.step();
        const auto seen = aircraft_in(frame, player_aircraft_id);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->ack, acks[i]);
        EXPECT_EQ(seen->controls.pitch, static_cast<int>(acks[i]));  // the newest sticks
        if (i == 0) {
            EXPECT_EQ(seen->primary_fire_count, 1u);  // the merged control's trigger
            const auto resolved = resolved_in(frame);
            ASSERT_EQ(resolved.size(), 1u);
            // The client matches the outcome to its own shot by this id, so the id has to come
            // through the merge together with the trigger.
            EXPECT_EQ(resolved[0].client_shot_id, 42u);
        }
    }
    // Six ticks have worked off eight controls and nothing is left behind.
    EXPECT_EQ(world.queued_inputs(), 0u);
}

// A shot is judged along the line in the client's report, from the reported origin in the reported
// direction, and not from where the shooter's aircraft happens to be: the player is over its own
// airfield in these cases, far from the bot.
TEST_F(WorldTest, AGunShotScoresWhenTheBotLiesOnItsLine) {
    struct Case {
        const char* name;
        // In thousandths of a degree. Yaw 0 runs along growing x, so a shot from west of the bot
        // at yaw 0 meets it. At 4'000, that is 4 degrees, the line is already about 14 m to the
        // side after 200 m.
        std::int32_t yaw_mdeg;
        std::int32_t distance_mm;
        proto::ProjectileOutcomeKind outcome;
        std::optional<proto::FixedVec3> origin = std::nullopt;  // else west of the bot by the distance
    };
    // The third case keeps the perfect aim of the first and changes the distance alone, so it
    // shows that the gun's reach ends short of 900 m. The last one feeds extreme integers through
    // the geometry, where a careless subtraction or negation would overflow; the shot must simply
    // expire.
    const std::vector<Case> cases = {
        {"straight at the bot", 0, 200'000, proto::ProjectileOutcomeKind::aircraft_impact},
        {"a few degrees off", 4'000, 200'000, proto::ProjectileOutcomeKind::expired},
        {"out of range", 0, 900'000, proto::ProjectileOutcomeKind::expired},
        {"numbers at their limits", INT32_MIN, 0, proto::ProjectileOutcomeKind::expired,
         proto::FixedVec3{INT32_MIN, INT32_MAX, INT32_MIN}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World fresh("s", "ace");
        fresh.spawn();
        // Read before the first step, so it is the bot's place at tick 0, the tick that the report
        // names as its reference.
        const proto::FixedVec3 bot = snapshot_aircraft(fresh, bot_aircraft_id).position;
        auto shot = world_control(1);
        shot.controls.fire_primary = true;
        // The argument of value_or is worked out even when the case brings its own origin. In the
        // case with the extreme numbers the distance is 0, so the unused subtraction cannot
        // overflow.
        shot.primary_report = proto::ShotReport{.reference_tick = 0,
                                                .origin = c.origin.value_or(proto::FixedVec3{bot.x - c.distance_mm, bot.y, bot.z}),
                                                .yaw_mdeg = c.yaw_mdeg,
                                                .client_shot_id = 9};
        ASSERT_TRUE(fresh.queue_control(shot));
        // The outcome comes in the very tick that applies the control, whether the shot hit or
        // expired, and there is exactly one per shot.
        const auto resolved = resolved_in(fresh.step());
        ASSERT_EQ(resolved.size(), 1u);
        EXPECT_EQ(resolved[0].aircraft_id, player_aircraft_id);
        EXPECT_EQ(resolved[0].client_shot_id, 9u);
        EXPECT_EQ(resolved[0].outcome, c.outcome);
        // A hit damages the bot a few ticks later.
        bool damaged = false;
        // The search begins with the frame after the one that resolved the shot, and its ten ticks
        // leave room for the delay between a hit and its damage.
        for (int t = 0; t < 10; ++t)
            for (const auto& signal : combat_of(fresh.step()))
                if (const auto* d = std::get_if<proto::DamageAppliedEvent>(&signal.value))
                    damaged = damaged || d->target_aircraft_id == bot_aircraft_id;
        // Compared both ways: a hit has to damage the bot, and a shot that expired must leave it
        // unharmed.
        EXPECT_EQ(damaged, c.outcome == proto::ProjectileOutcomeKind::aircraft_impact);
    }
}

// The aircraft starts with four bombs, and five releases are asked for, one per tick. Each control
// is applied by its own step before the next is queued, so no two releases can be merged.
TEST_F(WorldTest, BombsAreReleasedWhileAboardAndAReleaseWithoutOneIsDenied) {
    world.spawn();
    for (std::uint32_t seq = 1; seq <= 5; ++seq) {
        auto c = world_control(seq);
        c.controls.fire_secondary = true;
        c.secondary_report = proto::ShotReport{.reference_tick = seq};
        ASSERT_TRUE(world.queue_control(c));
        const auto frame = world.step();
        const auto seen = aircraft_in(frame, player_aircraft_id);
        ASSERT_TRUE(seen);
        // Sequences 1 to 4 leave 3, 2, 1 and 0 aboard. The fifth finds none, and the count stays
        // at 0 instead of wrapping round below it.
        EXPECT_EQ(seen->bombs_remaining, seq <= 4 ? 4 - static_cast<int>(seq) : 0);
        bool released = false;
        for (const auto& signal : combat_of(frame))
            if (const auto* fired = std::get_if<proto::WeaponFiredSignal>(&signal.value))
                released = released || fired->weapon == proto::CombatWeaponKind::secondary;
        // A denied release is not announced as fired, so other clients draw no bomb for it; the
        // shooter alone has an outcome to match with its report.
        EXPECT_EQ(released, seq <= 4) << seq;
        const auto resolved = resolved_in(frame);
        if (seq <= 4) {
            EXPECT_TRUE(resolved.empty()) << seq;  // still falling
        } else {
            // A denial is known at once and arrives in the same tick, unlike the four real bombs,
            // which have no outcome until they land.
            ASSERT_EQ(resolved.size(), 1u);
            EXPECT_EQ(resolved[0].outcome, proto::ProjectileOutcomeKind::denied);
        }
    }
    // The first bomb falls 700 m onto the terrain and is resolved on it.
    std::optional<proto::ProjectileResolvedSignal> impact;
    // The limit is one minute of ticks. A free fall of 700 m takes about 12 seconds, so the loop
    // normally ends much earlier, and the limit only keeps a bomb that never lands from hanging
    // the test.
    for (int t = 0; t < 60 * 60 && !impact; ++t)
        for (const auto& r : resolved_in(world.step()))
            if (r.weapon == proto::CombatWeaponKind::secondary) impact = r;
    ASSERT_TRUE(impact);
    EXPECT_EQ(impact->outcome, proto::ProjectileOutcomeKind::terrain_impact);
    ASSERT_TRUE(impact->impact_point);
    const auto ground = session_world::core_terrain(development_world()->get());
    const auto& at = *impact->impact_point;
    // Heights are in millimetres, so the bomb may be resolved up to 5 m from the surface. After
    // falling 700 m it moves at up to about 117 m/s, nearly 2 m per tick, so an exact match with
    // the ground is not to be expected.
    EXPECT_LT(std::abs(at.z - ground.height_mm_at(at.x, at.y)), 5'000);
}

// Two minutes of flight without a pilot's control. The bounds are measured from the starting
// point: 150 m up or down, and 4 km along either axis.
TEST_F(WorldTest, TheBotKeepsFlyingItsCircuit) {
    const proto::FixedVec3 start = snapshot_aircraft(world, bot_aircraft_id).position;
    for (int t = 0; t < 120 * 60; ++t) {
        const auto seen = aircraft_in(world.step(), bot_aircraft_id);
        ASSERT_TRUE(seen) << t;
        ASSERT_FALSE(seen->crashed) << t;
        EXPECT_LT(std::abs(seen->position.z - start.z), 150'000) << t;
        EXPECT_LT(std::abs(seen->position.x - start.x), 4'000'000) << t;
        EXPECT_LT(std::abs(seen->position.y - start.y), 4'000'000) << t;
        // The EXPECT checks do not stop a test, so without this return a bot that strays would
        // report the same failure for thousands of ticks.
        if (::testing::Test::HasFailure()) return;
    }
}

// One counter numbers the lines of all channels, which is why the global line is chat-2 and not
// another chat-1. A team line carries the sender's side as its audience; a global line leaves the
// audience empty.
TEST_F(WorldTest, ChatIsEchoedToItsAudience) {
    const auto team = world.chat({proto::ChatChannel::team, "on my wing"});
    EXPECT_EQ(team.message_id, "chat-1");
    EXPECT_EQ(team.channel, proto::ChatChannel::team);
    EXPECT_EQ(team.audience_side_id, std::optional<std::string>("side_a"));
    EXPECT_EQ(team.callsign, "ace");
    EXPECT_EQ(team.account_id, player_account_id);
    EXPECT_EQ(team.text, "on my wing");
    const auto everyone = world.chat({proto::ChatChannel::global, "hello"});
    EXPECT_EQ(everyone.message_id, "chat-2");
    EXPECT_EQ(everyone.audience_side_id, std::nullopt);
}

// ------------------------------------------------------------ two pilots

std::vector<proto::IdentitySignal> identity_in(const proto::UpdateDownlinkFrame& frame) {
    // Like combat_of, this copies the list and treats a movement update as one without signals.
    const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&frame.value);
    return tick ? tick->signaling.identity : std::vector<proto::IdentitySignal>{};
}

// The order of the frame is kept, and tests compare the whole list, so they also check where an
// aircraft stands in it. A movement update gives an empty list here, so this suits just the ticks
// known to be full updates.
std::vector<std::string> aircraft_ids_in(const proto::UpdateDownlinkFrame& frame) {
    std::vector<std::string> ids;
    if (const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&frame.value))
        for (const auto& a : tick->aircraft) ids.push_back(a.aircraft_id);
    return ids;
}

// Pilots join on side_a and side_b in turn, or on the side they ask for;
// the pilots of one side are placed 300 m apart over its home field.
TEST(WorldPilots, JoinOnTheSidesInTurnOrAsTheyAsk) {
    struct Join {
        // The seat decides the pilot's identity: seat 1 is player-8 with account 8, while its
        // aircraft is ac-3, because ac-2 is the bot's.
        World::Seat seat;
        std::optional<std::string> asked;
        const char* side;
        const char* aircraft;
        const char* field;
        const char* slot;
        std::int32_t east_of_first_mm;  // of the first pilot of its side
    };
    // The turn does not even out the sides. When seat 3 joins with an unknown side, side_b already
    // has two pilots against one on side_a, and the pilot still goes to side_b.
    const std::vector<Join> joins = {
        {0, std::nullopt, "side_a", "ac-1", "west_main", "west_main_spawn_0", 0},
        {1, std::nullopt, "side_b", "ac-3", "east_main", "east_main_spawn_0", 0},
        {2, "side_b", "side_b", "ac-4", "east_main", "east_main_spawn_1", 300'000},
        {3, "side_c", "side_b", "ac-5", "east_main", "east_main_spawn_2", 600'000},  // no such side: its turn
        {4, "side_a", "side_a", "ac-6", "west_main", "west_main_spawn_1", 300'000},
    };
    // Without a callsign the world starts with no pilot seated, so every seat, the first included,
    // has to join before it can spawn.
    World world("s");
    std::map<std::string, proto::FixedVec3> first_of_side;
    for (const Join& j : joins) {
        SCOPED_TRACE(j.aircraft);
        EXPECT_EQ(world.join(j.seat, "pilot", j.asked), j.side);
        const proto::SpawnAssignment placed = world.spawn(j.seat);
        EXPECT_EQ(placed.aircraft_id, j.aircraft);
        EXPECT_EQ(placed.field_id, j.field);
        EXPECT_EQ(placed.slot_id, j.slot);
        EXPECT_EQ(placed.side_id, std::optional<std::string>(j.side));
        const proto::FixedVec3 at = snapshot_aircraft(world, j.aircraft).position;
        // try_emplace stores a position only for a side that has none yet and returns the stored
        // one either way. The first pilot is therefore compared with itself, giving 0, and later
        // ones with the first. No step is made in between, so nobody has moved.
        const proto::FixedVec3 first = first_of_side.try_emplace(j.side, at).first->second;
        EXPECT_EQ(at.x - first.x, j.east_of_first_mm);
        EXPECT_EQ(at.y, first.y);
    }
    // Joining again changes nothing.
    EXPECT_EQ(world.join(1, "other", "side_a"), "side_b");
    const auto members = world.snapshot().members;
    // The extra member is the bot, which stands behind the pilots on the roster however many join.
    ASSERT_EQ(members.size(), joins.size() + 1);
    EXPECT_EQ(members[1].player_id, "player-8");
    EXPECT_EQ(members[1].account_id, 8u);
    EXPECT_EQ(members[1].callsign, "pilot");
    EXPECT_EQ(members.back().player_id, bot_player_id);
    const auto sides = world.snapshot().world.sides;
    ASSERT_EQ(sides.size(), 2u);
    // Seats 0 and 4 are on side_a; seats 1, 2 and 3 are on side_b along with the bot.
    EXPECT_EQ(sides[0].connected_member_count, 2u);
    EXPECT_EQ(sides[1].connected_member_count, 4u);  // three pilots and the bot
    EXPECT_EQ(sides[1].spawned_aircraft_count, 4u);
}

// A second pilot is announced to the first, both aircraft fly by their own
// pilots' controls, and a pilot who leaves takes its aircraft along.
TEST(WorldPilots, ASecondPilotIsAnnouncedFliesAndLeaves) {
    World world("session-alpha", "ace");
    world.spawn();
    // This tick carries the first pilot's own spawn, so that the next frame holds nothing but news
    // of the second pilot.
    world.step();
    EXPECT_EQ(world.join(1, "kite"), "side_b");
    world.spawn(1);
    const auto joined = world.step();
    const auto identity = identity_in(joined);
    // Joining and spawning before the same tick still make two signals, in the order they
    // happened. Each shows the member as it was at that moment: first without an aircraft, then
    // with ac-3.
    ASSERT_EQ(identity.size(), 2u);
    EXPECT_EQ(identity[0].change(), proto::IdentitySignal::Change::member_joined);
    EXPECT_EQ(identity[0].member().player_id, "player-8");
    EXPECT_EQ(identity[0].member().aircraft_id, std::nullopt);
    EXPECT_EQ(identity[1].change(), proto::IdentitySignal::Change::member_updated);
    EXPECT_EQ(identity[1].member().aircraft_id, std::optional<std::string>("ac-3"));
    EXPECT_EQ(aircraft_ids_in(joined), (std::vector<std::string>{"ac-1", "ac-2", "ac-3"}));

    // Each pilot's controls go to its own aircraft only.
    auto kites = world_control(1, 9);
    kites.aircraft_id = "ac-3";
    EXPECT_FALSE(world.queue_control(kites, 0));
    EXPECT_FALSE(world.queue_control(world_control(1), 1));
    // The same command that seat 0 could not queue is accepted from the seat that owns ac-3. Seat
    // 1 had just been refused a command with sequence 1 too, so a refused control does not use up
    // its number.
    EXPECT_TRUE(world.queue_control(kites, 1));
    // Sequences are counted for each pilot separately: 5 for seat 0 and 1 for seat 1 are both
    // applied in the coming tick.
    EXPECT_TRUE(world.queue_control(world_control(5, 4), 0));
    const auto flown = world.step();
    EXPECT_EQ(aircraft_in(flown, "ac-3")->ack, 1u);
    EXPECT_EQ(aircraft_in(flown, "ac-3")->controls.pitch, 9);
    EXPECT_EQ(aircraft_in(flown, "ac-1")->ack, 5u);
    EXPECT_EQ(aircraft_in(flown, "ac-1")->controls.pitch, 4);
    EXPECT_EQ(aircraft_in(flown, bot_aircraft_id)->ack, std::nullopt);

    // A team line of the second pilot is for its side.
    const auto line = world.chat({proto::ChatChannel::team, "tally ho"}, 1);
    EXPECT_EQ(line.callsign, "kite");
    EXPECT_EQ(line.account_id, 8u);
    EXPECT_EQ(line.audience_side_id, std::optional<std::string>("side_b"));

    // The seat is empty at once, as side_of shows before any step, while the others hear of it
    // with the next tick.
    world.leave(1);
    EXPECT_EQ(world.side_of(1), std::nullopt);
    const auto left = world.step();
    const auto gone = identity_in(left);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].change(), proto::IdentitySignal::Change::member_left);
    EXPECT_EQ(gone[0].member().player_id, "player-8");
    const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&left.value);
    ASSERT_NE(tick, nullptr);
    // Leaving in flight is told twice over, as a change of the roster and as the despawn of the
    // aircraft, and that same frame no longer carries ac-3.
    ASSERT_EQ(tick->signaling.lifecycle.size(), 1u);
    EXPECT_EQ(std::get<proto::AircraftDespawnedEvent>(tick->signaling.lifecycle[0].value).aircraft_id, "ac-3");
    EXPECT_EQ(aircraft_ids_in(left), (std::vector<std::string>{"ac-1", "ac-2"}));
    EXPECT_EQ(world.snapshot().members.size(), 2u);
}

// A pilot's gun scores on another pilot's aircraft as on the bot's.
TEST(WorldPilots, AShotScoresOnAnotherPilotsAircraft) {
    World world("s", "ace");
    // The shooter is put on the target's own side, so the test also shows that a hit counts
    // whatever side the target is on.
    world.join(1, "kite", "side_a");
    world.spawn();
    world.spawn(1);
    const proto::FixedVec3 target = snapshot_aircraft(world, "ac-1").position;
    auto shot = world_control(1);
    shot.aircraft_id = "ac-3";
    shot.controls.fire_primary = true;
    // From 200 m west of the first pilot, along the east.
    shot.primary_report = proto::ShotReport{.origin = {target.x - 200'000, target.y, target.z}, .client_shot_id = 3};
    ASSERT_TRUE(world.queue_control(shot, 1));
    const auto resolved = resolved_in(world.step());
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0].aircraft_id, "ac-3");
    EXPECT_EQ(resolved[0].outcome, proto::ProjectileOutcomeKind::aircraft_impact);
    // The impact is reported at the target's own position as it was before the step, to the
    // millimetre, and not at a point on its outline.
    EXPECT_EQ(resolved[0].impact_point, std::optional(target));
}

// A release without a report (the server's own, for a test) drops a bomb
// that is reported fired and, on the ground, resolved without a shot id.
TEST(WorldPilots, AReleaseWithoutAReportIsResolvedWithoutAShotId) {
    // A release that cannot be made is answered with false and changes nothing, both for a seated
    // pilot without an aircraft and for a seat nobody has taken.
    World world("s", "ace");
    EXPECT_FALSE(world.release_bomb(0));  // no aircraft yet
    EXPECT_FALSE(world.release_bomb(4));  // no such pilot
    world.spawn();
    ASSERT_TRUE(world.release_bomb(0));
    const auto frame = world.step();
    EXPECT_EQ(aircraft_in(frame, player_aircraft_id)->bombs_remaining, 3);
    EXPECT_TRUE(std::ranges::any_of(combat_of(frame), [](const proto::CombatSignal& s) {
        const auto* fired = std::get_if<proto::WeaponFiredSignal>(&s.value);
        return fired && fired->aircraft_id == player_aircraft_id && fired->weapon == proto::CombatWeaponKind::secondary;
    }));
    std::optional<proto::ProjectileResolvedSignal> impact;
    // The bomb falls from the spawn height, so this is the same one minute limit as for a bomb
    // released by a control.
    for (int t = 0; t < 60 * 60 && !impact; ++t)
        for (const auto& r : resolved_in(world.step()))
            if (r.weapon == proto::CombatWeaponKind::secondary) impact = r;
    ASSERT_TRUE(impact);
    EXPECT_EQ(impact->aircraft_id, player_aircraft_id);
    EXPECT_EQ(impact->outcome, proto::ProjectileOutcomeKind::terrain_impact);
    EXPECT_EQ(impact->client_shot_id, std::nullopt);
}

// Placed head on, the first pilots of the two sides start 1.6 km apart over
// the middle of the map, each flying at the other: left alone, they pass
// each other 80 m abreast within half a minute; a second pilot of a side
// flies 300 m to the right of the first.
TEST(WorldPilots, HeadOnThePilotsOfTheTwoSidesMeetWithinHalfAMinute) {
    World world("s", Placement::head_on);
    for (World::Seat seat : {0u, 1u, 2u}) {
        // Seats 0 and 1 get side_a and side_b in turn; seat 2 asks for side_a to become the
        // wingman of seat 0, in the aircraft ac-4.
        world.join(seat, "pilot", seat == 2 ? std::optional<std::string>("side_a") : std::nullopt);
        world.spawn(seat);
    }
    // The coordinates become doubles before the subtraction, since the difference of two 32-bit
    // positions in millimetres may not fit in 32 bits.
    const auto distance_mm = [](const proto::FixedVec3& a, const proto::FixedVec3& b) {
        return std::hypot(double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z);
    };
    const proto::FixedVec3 a = snapshot_aircraft(world, "ac-1").position;
    const proto::FixedVec3 b = snapshot_aircraft(world, "ac-3").position;
    const proto::FixedVec3 wing = snapshot_aircraft(world, "ac-4").position;
    // 1600 m ahead and 80 m aside make about 1602 m in a straight line; 2 m of tolerance is
    // allowed for rounding.
    EXPECT_NEAR(distance_mm(a, b), std::hypot(1'600'000.0, 80'000.0), 2'000);
    EXPECT_NEAR(distance_mm(a, wing), 300'000, 2);
    EXPECT_EQ(a.z, b.z);
    // The wingman is on the far side of the first pilot as seen from the opponent, so the sideways
    // offsets add up, 80 + 300 = 380 m, which gives about 1644 m.
    EXPECT_NEAR(distance_mm(wing, b), std::hypot(1'600'000.0, 380'000.0), 2'000);

    double closest = distance_mm(a, b);
    // 35 seconds of ticks, five more than the half minute in the name, so the pass is well inside
    // the window.
    for (int tick = 0; tick < 35 * 60; ++tick) {
        const auto frame = world.step();
        const auto seen_a = aircraft_in(frame, "ac-1"), seen_b = aircraft_in(frame, "ac-3");
        ASSERT_TRUE(seen_a && seen_b) << tick;
        ASSERT_FALSE(seen_a->crashed || seen_b->crashed) << tick;
        closest = std::min(closest, distance_mm(seen_a->position, seen_b->position));
    }
    // The two bounds lie around the planned 80 m: the upper one shows that the aircraft really
    // met, the lower one that they kept clear of each other and did not turn in.
    EXPECT_LT(closest, 150'000);
    EXPECT_GT(closest, 50'000);

    // Placed above their fields, as by default, they are kilometres apart.
    World apart("s");
    apart.join(0, "ace");
    apart.join(1, "kite");
    apart.spawn(0);
    apart.spawn(1);
    EXPECT_GT(distance_mm(snapshot_aircraft(apart, "ac-1").position, snapshot_aircraft(apart, "ac-3").position),
              10'000'000);
}

// ----------------------------------------------------------- ready room

const proto::SessionMemberSnapshot& member_of(const proto::SessionSnapshot& s, std::string_view player) {
    // The result refers into the snapshot that was passed in, so callers keep that snapshot in a
    // variable. A missing player is recorded as a failure and the first member stands in for it,
    // which needs a roster that is not empty.
    const auto it = std::ranges::find(s.members, player, &proto::SessionMemberSnapshot::player_id);
    if (it == s.members.end()) ADD_FAILURE() << "no member " << player;
    return it == s.members.end() ? s.members.front() : *it;
}

// Works as member_of does: the result lives as long as the world snapshot it was taken from, and
// an unknown field fails the test but still gives a valid reference.
const proto::WorldRuntimeFieldSnapshot& field_of(const proto::WorldRuntimeSnapshot& w, std::string_view field) {
    const auto it = std::ranges::find(w.fields, field, &proto::WorldRuntimeFieldSnapshot::field_id);
    if (it == w.fields.end()) ADD_FAILURE() << "no field " << field;
    return it == w.fields.end() ? w.fields.front() : *it;
}

// The tick that takes the pilot of seat 0 to the ready room tells everyone:
// its aircraft despawned, the member without an aircraft, the bot's alone
// in the world.
void expect_taken_to_the_ready_room(const proto::UpdateDownlinkFrame& frame) {
    const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&frame.value);
    // An ASSERT leaves this function alone, not the test that called it, so a caller that goes on
    // to read the frame checks it for itself.
    ASSERT_NE(tick, nullptr);
    ASSERT_EQ(tick->signaling.lifecycle.size(), 1u);
    EXPECT_EQ(std::get<proto::AircraftDespawnedEvent>(tick->signaling.lifecycle[0].value).aircraft_id, player_aircraft_id);
    const auto identity = identity_in(frame);
    ASSERT_EQ(identity.size(), 1u);
    EXPECT_EQ(identity[0].change(), proto::IdentitySignal::Change::member_updated);
    EXPECT_EQ(identity[0].member().player_id, player_id);
    EXPECT_EQ(identity[0].member().aircraft_id, std::nullopt);
    EXPECT_EQ(aircraft_ids_in(frame), std::vector<std::string>{bot_aircraft_id});
}

// Back in the ready room the pilot's aircraft leaves the world, as the
// next tick tells everyone: the aircraft despawned, the member without an
// aircraft, the airfield's place free again. Its controls are void until it
// spawns again.
TEST(WorldReadyRoom, ReturningTakesThePilotsAircraftOutOfTheWorld) {
    World world("session-alpha", "ace");
    world.spawn();
    // Uses up the report of the spawn; otherwise the frame below would hold a spawn and a despawn,
    // and the exact counts would not match.
    world.step();
    ASSERT_TRUE(world.return_to_ready_room(0));
    const auto frame = world.step();
    expect_taken_to_the_ready_room(frame);
    const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&frame.value);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->world.sides.at(0).spawned_aircraft_count, 0u);
    EXPECT_EQ(field_of(tick->world, player_field_id).occupied_spawn_slot_count, 0u);
    const auto snapshot = world.snapshot();
    EXPECT_EQ(member_of(snapshot, player_id).aircraft_id, std::nullopt);
    // This would be the pilot's first control, so its sequence is not the reason for the refusal:
    // there is no aircraft to steer. After the new spawn the same sequence 1 is accepted.
    EXPECT_FALSE(world.queue_control(world_control(1)));

    // The aircraft id belongs to the seat, so a second spawn brings back the same id and no new
    // one.
    const proto::SpawnAssignment again = world.spawn();
    EXPECT_EQ(again.aircraft_id, player_aircraft_id);
    EXPECT_EQ(aircraft_ids_in(world.step()), (std::vector<std::string>{player_aircraft_id, bot_aircraft_id}));
    EXPECT_TRUE(world.queue_control(world_control(1)));
}

// A crashed aircraft stays in the world, shown crashed, for its time, and
// then leaves it as the next tick tells: the pilot is in the ready room,
// where it chooses another side and airfield and spawns there.
TEST(WorldReadyRoom, ACrashedAircraftLeavesTheWorldAfterItsTimeForTheReadyRoom) {
    World world("session-alpha", "ace");
    world.spawn();
    // Nose down at full throttle into the ground.
    bool crashed = false;
    // Declared outside the loop because the numbering has to go on after the crash. When the loop
    // ends, seq is one past the last control sent, which makes it the right number for the control
    // queued after the new spawn.
    std::uint32_t seq = 1;
    for (; seq < 120 * 60 && !crashed; ++seq) {
        ASSERT_TRUE(world.queue_control(world_control(seq, -100)));
        const auto seen = aircraft_in(world.step(), player_aircraft_id);
        ASSERT_TRUE(seen) << "the aircraft left the world before it crashed";
        crashed = seen->crashed;
    }
    ASSERT_TRUE(crashed) << "no crash in two minutes";
    // If the crash shows in tick N, the wreck is still carried by ticks N + 1 to N +
    // crashed_aircraft_ticks, and the tick after those removes it. No controls are sent meanwhile.
    for (std::uint32_t t = 1; t <= World::crashed_aircraft_ticks; ++t) {
        const auto seen = aircraft_in(world.step(), player_aircraft_id);
        ASSERT_TRUE(seen && seen->crashed) << t << " ticks after the crash";
    }
    // As long as the wreck is in the world the pilot counts as flying, so the choices of the ready
    // room stay closed.
    const auto in_flight = world.select_side(0, "side_b");
    ASSERT_FALSE(in_flight);
    EXPECT_EQ(in_flight.error().kind, Refusal::Kind::in_flight);

    expect_taken_to_the_ready_room(world.step());

    ASSERT_TRUE(world.select_side(0, "side_b"));
    ASSERT_TRUE(world.select_spawn_field(0, "east_plateau"));
    // The crash does not change the aircraft's id, but the new one starts undamaged at the chosen
    // field.
    const proto::SpawnAssignment again = world.spawn();
    EXPECT_EQ(again.side_id, std::optional<std::string>("side_b"));
    EXPECT_EQ(again.field_id, "east_plateau");
    const auto flying = aircraft_in(world.step(), player_aircraft_id);
    ASSERT_TRUE(flying);
    EXPECT_FALSE(flying->crashed);
    EXPECT_TRUE(world.queue_control(world_control(seq)));
}

// What the pilot chose in the ready room, in order, and where its next
// spawn goes.
struct ChoiceCase {
    const char* name;
    // Applied from first to last, and the order matters: choosing a side also resets the field to
    // that side's home, so a field chosen before the side is dropped.
    std::vector<std::pair<const char*, const char*>> choices;  // {"side" or "field", id}
    const char* side;
    const char* field;
    // False also where the pilot chooses what it already has, since such a choice succeeds but
    // gives the others nothing to hear.
    bool changed = true;  // the roster tells of a change
};

TEST(WorldReadyRoom, SideAndFieldChoicesMoveTheNextSpawn) {
    const zorv_assets::CanonicalWorld& bundle = development_world()->get();
    const std::vector<ChoiceCase> cases = {
        {"nothing chosen", {}, "side_a", "west_main", false},
        {"another field of its side", {{"field", "west_forward"}}, "side_a", "west_forward"},
        {"the other side", {{"side", "side_b"}}, "side_b", "east_main"},
        {"the other side, then its second field", {{"side", "side_b"}, {"field", "east_plateau"}}, "side_b",
         "east_plateau"},
        {"a field, then the other side's home field", {{"field", "west_forward"}, {"side", "side_b"}}, "side_b",
         "east_main"},
        {"the side it has and the field it has", {{"side", "side_a"}, {"field", "west_main"}}, "side_a", "west_main",
         false},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world("s", "ace");
        // Sends off the news of the pilot's own arrival, so that the frame read after the choices
        // tells of the choices alone.
        world.step();
        for (const auto& [what, id] : c.choices) {
            const auto chosen = std::string_view(what) == "side" ? world.select_side(0, id) : world.select_spawn_field(0, id);
            ASSERT_TRUE(chosen) << chosen.error().message();
        }
        // The roster tells everyone of a choice by the next tick.
        const auto identity = identity_in(world.step());
        // Two choices before one tick still make a single signal, because the roster reports the
        // outcome and not each step towards it.
        EXPECT_EQ(identity.size(), c.changed ? 1u : 0u);
        const auto snapshot = world.snapshot();
        const auto& member = member_of(snapshot, player_id);
        EXPECT_EQ(member.side_id, std::optional<std::string>(c.side));
        // A field is selected from the beginning, the home of the pilot's side, even if the pilot
        // never chose one.
        EXPECT_EQ(member.selected_spawn_field_id, std::optional<std::string>(c.field));

        const proto::SpawnAssignment placed = world.spawn();
        EXPECT_EQ(placed.side_id, std::optional<std::string>(c.side));
        EXPECT_EQ(placed.field_id, c.field);
        EXPECT_EQ(placed.slot_id, std::string(c.field) + "_spawn_0");
        const proto::FixedVec3 at = snapshot_aircraft(world, player_aircraft_id).position;
        const auto* field = session_world::find_field(bundle, c.field);
        ASSERT_NE(field, nullptr);
        // The first place of a field lies right over its centre; the 300 m steps apply from the
        // second place on.
        EXPECT_EQ(at.x, field->center_mm[0]);
        EXPECT_EQ(at.y, field->center_mm[1]);
        const auto w = world.snapshot().world;
        EXPECT_EQ(field_of(w, c.field).occupied_spawn_slot_count, 1u);
        EXPECT_EQ(w.sides.at(std::string_view(c.side) == "side_a" ? 0 : 1).connected_member_count,
                  std::string_view(c.side) == "side_a" ? 1u : 2u);  // the bot is on side_b
    }
}

// A second pilot who chooses an airfield where a pilot waits takes the next
// place of it.
TEST(WorldReadyRoom, APilotWhoChoosesATakenFieldTakesItsNextPlace) {
    World world("s", "ace");
    world.join(1, "kite");  // side_b
    ASSERT_TRUE(world.select_side(1, "side_a"));
    // Both pilots may select the same field, as a selection reserves nothing. The places are
    // handed out by the spawns below, the first spawn taking place 0 and the second place 1.
    ASSERT_TRUE(world.select_spawn_field(0, "west_forward"));
    ASSERT_TRUE(world.select_spawn_field(1, "west_forward"));
    EXPECT_EQ(world.spawn(0).slot_id, "west_forward_spawn_0");
    EXPECT_EQ(world.spawn(1).slot_id, "west_forward_spawn_1");
}

struct RefusalCase {
    const char* name;
    bool flying;
    World::Seat seat;
    std::pair<const char*, std::string> choice;  // {"side", "field" or "return", id}
    // Checked beside the code because the code says less: a field of the other side and a field
    // that takes no spawns are different kinds but share the code field_unavailable, and only the
    // kind and the message tell them apart.
    Refusal::Kind kind;
    std::string code;
    std::string message;
};

TEST(WorldReadyRoom, ChoicesThatCannotBeMadeAreRefusedAndChangeNothing) {
    // The development world with one airfield that has no spawn places.
    zorv_assets::CanonicalWorld closed = development_world()->get();
    // Works on a copy, so the shared development world keeps its slots for the other tests.
    // West_forward still belongs to the pilot's side, which leaves the missing places as the sole
    // reason to refuse it.
    for (auto& field : closed.definition.fields)
        if (field.field_id == "west_forward") field.spawn_slots.clear();
    // The reason quotes no more than the first 64 bytes of an id and then three dots, so the
    // length of an answer does not grow with what the client sent.
    const std::string long_id(1000, 'x');
    const std::vector<RefusalCase> cases = {
        {"a side while flying", true, 0, {"side", "side_b"}, Refusal::Kind::in_flight, "in_flight",
         "return to the ready room first"},
        {"a field while flying", true, 0, {"field", "west_forward"}, Refusal::Kind::in_flight, "in_flight",
         "return to the ready room first"},
        {"the ready room without an aircraft", false, 0, {"return", ""}, Refusal::Kind::not_in_flight, "not_in_flight",
         "no aircraft in the world: spawn first"},
        {"a side no one has", false, 0, {"side", "side_c"}, Refusal::Kind::unknown_side, "side_unknown",
         "no side 'side_c' in this session"},
        {"a side id of a thousand bytes", false, 0, {"side", long_id}, Refusal::Kind::unknown_side, "side_unknown",
         "no side '" + long_id.substr(0, 64) + "...' in this session"},
        {"a field no one has", false, 0, {"field", "north"}, Refusal::Kind::unknown_field, "field_unknown",
         "no airfield 'north' in this session"},
        {"the other side's field", false, 0, {"field", "east_main"}, Refusal::Kind::field_of_other_side,
         "field_unavailable", "airfield 'east_main' belongs to another side"},
        {"a field without spawn places", false, 0, {"field", "west_forward"}, Refusal::Kind::field_closed,
         "field_unavailable", "airfield 'west_forward' takes no spawns"},
        {"a seat that has not joined", false, 4, {"side", "side_b"}, Refusal::Kind::not_joined, "join_denied",
         "join the session first"},
        {"the ready room from a seat that has not joined", false, 4, {"return", ""}, Refusal::Kind::not_joined,
         "join_denied", "join the session first"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from a given bundle and without a callsign, hence the join that follows. Seat 4
        // never joins, which is what the cases of a stranger need.
        World world("s", closed);
        world.join(0, "ace");
        if (c.flying) world.spawn();
        const auto before = world.snapshot().members;
        const std::string_view what = c.choice.first;
        // Whatever is neither side nor field is taken as the return to the ready room, whose id in
        // the table is empty and unused.
        const auto refused = what == "side"    ? world.select_side(c.seat, c.choice.second)
                             : what == "field" ? world.select_spawn_field(c.seat, c.choice.second)
                                               : world.return_to_ready_room(c.seat);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, c.kind);
        EXPECT_EQ(refused.error().code(), c.code);
        EXPECT_EQ(refused.error().message(), c.message);
        // No step lies between the two snapshots, so any difference in the roster would come from
        // the refused request itself.
        EXPECT_EQ(world.snapshot().members, before);
    }
}

// Seat 0 flies its aircraft for up to two minutes, firing every half
// second at the aircraft `target` from 200 m behind it (with `also` queued
// each tick), until a tick reports member stats: that tick, or none.
std::optional<proto::SessionReplicatedUpdate> shoot_until_scored(
    World& world, const std::string& target, std::uint32_t& seq,
    const std::function<void(std::uint32_t)>& also = [](std::uint32_t) {}) {
    // The limit is set from the sequence on entry, so there are always 7200 ticks to spend,
    // whatever number the caller has reached. Since seq is a reference, the caller can go on
    // numbering from where this stops.
    for (const std::uint32_t last = seq + 120 * 60; seq < last; ++seq) {
        auto shot = world_control(seq);
        shot.controls.fire_primary = seq % 30 == 0;
        if (shot.controls.fire_primary) {
            // Asked anew for every shot, because the target keeps moving between shots and the
            // reported line has to run through where it is now.
            const proto::FixedVec3 at = snapshot_aircraft(world, target).position;
            shot.primary_report = proto::ShotReport{.origin = {at.x - 200'000, at.y, at.z}, .client_shot_id = seq};
        }
        EXPECT_TRUE(world.queue_control(shot, 0));
        // Runs before the step, so what the second pilot queues is applied in the same tick as the
        // shooter's control.
        also(seq);
        const auto frame = world.step();
        if (const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&frame.value);
            tick && !tick->signaling.member_stats.empty()) {
            // Returning skips the loop's own increment, so it is made by hand: if control 900
            // brought the score, the caller continues with 901 and not with a number already used.
            ++seq;
            return *tick;
        }
    }
    return std::nullopt;
}

// A pilot of side_b, diving, is shot at by a pilot of side_a until it
// crashes: the shooter has the kill, the diver the death, side_a the
// side's kill; the tick that tells reports the scores and the world's
// count, and the leaderboard ranks the shooter first.
TEST(WorldScores, AKillAndADeathAreCountedAndRanked) {
    World world("s", "ace");
    world.join(1, "kite");  // side_b
    // She takes part so that the ranking has a pilot with neither kill nor death, and so that the
    // tick has someone to leave out.
    world.join(2, "wren");  // side_a, never flies
    world.spawn(0);
    world.spawn(1);
    std::uint32_t seq = 1;
    // The ASSERT in here ends just this call of the lambda, not the shooting loop; a refused
    // control still marks the test as failed.
    const auto scored = shoot_until_scored(world, "ac-3", seq, [&world](std::uint32_t s) {
        auto dive = world_control(s, -100);
        dive.aircraft_id = "ac-3";
        ASSERT_TRUE(world.queue_control(dive, 1));
    });
    ASSERT_TRUE(scored) << "no kill in two minutes";
    using Stats = proto::SessionMemberStatsSnapshot;
    // The tick names the members whose score has changed, here the shooter with one kill and the
    // diver with one death. The snapshot below lists everyone, wren and the bot with zeros
    // included.
    EXPECT_EQ(scored->signaling.member_stats, (std::vector<Stats>{{"player-7", 1, 0}, {"player-8", 0, 1}}));
    EXPECT_EQ(scored->world.sides.at(0).session_kill_count, 1u);
    EXPECT_EQ(scored->world.sides.at(1).session_kill_count, 0u);
    EXPECT_EQ(world.snapshot().signaling.member_stats,
              (std::vector<Stats>{{"player-7", 1, 0}, {"player-8", 0, 1}, {"player-9", 0, 0}, {bot_player_id, 0, 0}}));

    using Row = proto::LeaderboardRow;
    // A row holds rank, account, callsign, kills and deaths. Wren and kite have no kill each, and
    // wren comes first because kite has a death. The bot has a score in the snapshot but no row
    // here.
    const std::vector<Row> all = {{1, 7, "ace", 1, 0}, {2, 9, "wren", 0, 0}, {3, 8, "kite", 0, 1}};
    EXPECT_EQ(world.leaderboard().rows, all);
    // The limit cuts the ranked list from the top. A limit of 0 gives no rows, which differs from
    // giving no limit at all, and a limit beyond the number of pilots gives them all.
    EXPECT_EQ(world.leaderboard(2).rows, std::vector<Row>(all.begin(), all.begin() + 2));
    EXPECT_EQ(world.leaderboard(0).rows, std::vector<Row>{});
    EXPECT_EQ(world.leaderboard(100).rows, all);
}

// The bot shot down falls until it crashes: its crash credits the pilot
// with a kill, and it flies again afterwards.
TEST(WorldScores, ShootingTheBotDownScoresAKill) {
    World world("s", "ace");
    world.spawn(0);
    std::uint32_t seq = 1;
    const auto scored = shoot_until_scored(world, bot_aircraft_id, seq);
    ASSERT_TRUE(scored) << "no kill in two minutes";
    using Stats = proto::SessionMemberStatsSnapshot;
    // The bot's death is reported like a pilot's, and it is the crash that reports it: the hits
    // before it made no change to the scores, or the helper would have returned sooner.
    EXPECT_EQ(scored->signaling.member_stats, (std::vector<Stats>{{"player-7", 1, 0}, {bot_player_id, 0, 1}}));
    bool flies_again = false;
    // The numbering goes on from the helper's seq, as an older number would be refused. The bot
    // comes back by itself, with no request, and its return is looked for among the tick's events.
    for (int i = 0; i < 10 * 60 && !flies_again; ++i, ++seq) {
        ASSERT_TRUE(world.queue_control(world_control(seq), 0));
        const auto frame = world.step();
        if (const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&frame.value))
            for (const auto& event : tick->events)
                if (const auto* spawned = std::get_if<proto::AircraftSpawnedEvent>(&event.value))
                    flies_again = flies_again || spawned->aircraft_id == bot_aircraft_id;
    }
    EXPECT_TRUE(flies_again) << "the bot was not back within ten seconds of its crash";
}

struct CommandCase {
    const char* name;
    const char* text;
    std::string code;
    std::string message;
};

// The one command it serves, load_bomb, takes no argument and loads a bomb
// only where the simulation does: into an aircraft on the ground at rest.
TEST(WorldCommands, TextCommandsItCannotCarryOutAreRefusedWithAReason) {
    World world("s", "ace");
    // One world serves all these cases, since every command in them is refused and leaves nothing
    // behind. The argument is checked before the aircraft: load_bomb 2 is called invalid although
    // there is no aircraft either. Spaces at both ends are dropped, and of an unknown command only
    // the first word is quoted.
    const std::vector<CommandCase> before_spawn = {
        {"a bomb without an aircraft", "load_bomb", "not_in_flight", "no aircraft in the world: spawn first"},
        {"a debug command", "debug_heal", "command_unknown", "unknown command 'debug_heal'; this server serves load_bomb"},
        {"a command with words", "debug_damage elevator 100", "command_unknown",
         "unknown command 'debug_damage'; this server serves load_bomb"},
        {"load_bomb with a count", "load_bomb 2", "command_invalid",
         "load_bomb takes no argument, not '2': each one loads one bomb"},
        {"load_bomb with words", " load_bomb  all of them ", "command_invalid",
         "load_bomb takes no argument, not 'all of them': each one loads one bomb"},
        {"load_bomb between spaces", "  load_bomb ", "not_in_flight", "no aircraft in the world: spawn first"},
    };
    for (const CommandCase& c : before_spawn) {
        SCOPED_TRACE(c.name);
        const auto refused = world.text_command(0, c.text);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code(), c.code);
        EXPECT_EQ(refused.error().message(), c.message);
    }
    // A seat that has not joined is turned away for that reason, even with a command that is
    // correctly written.
    const auto stranger = world.text_command(5, "load_bomb");
    ASSERT_FALSE(stranger);
    EXPECT_EQ(stranger.error().code(), "join_denied");

    world.spawn();
    auto refused = world.text_command(0, "load_bomb");
    ASSERT_FALSE(refused);
    // The aircraft is in the air as well, yet the full loadout is the reason given, so the room
    // for a bomb is looked at before the place where it would be loaded.
    EXPECT_EQ(refused.error().message(), "bomb loadout full");
    ASSERT_TRUE(world.release_bomb(0));
    // Carries out the release, so the loadout has room for one bomb and the next refusal can show
    // the other reason.
    world.step();
    refused = world.text_command(0, "load_bomb");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), "bomb_load_refused");
    EXPECT_EQ(refused.error().message(), "bombs are loaded on the ground, at rest");
    // Still the three left after the release: the refused command loaded nothing.
    EXPECT_EQ(aircraft_in(world.step(), player_aircraft_id)->bombs_remaining, 3);
}

}  // namespace
}  // namespace test_game_server
