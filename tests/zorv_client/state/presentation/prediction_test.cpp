// Local prediction: the queue of sent inputs, acknowledgements, and the
// replay over the authoritative ownship with the real simulation.
#include <gtest/gtest.h>

#include <vector>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using testing::join_and_fly;
using testing::make_state;
using zorv_protocol::AircraftSnapshot;
using zorv_protocol::FlightControlInput;
using Source = LocalOwnshipPresentationSource;

// Only the throttle is set. Tests that need a toggle add it to a copy.
FlightControlInput cruise() {
    FlightControlInput c;
    c.throttle = 200;
    return c;
}

// A state flying "a1" at 150 m, level, at 100 m/s towards +x, 2 m above
// the ground under it, with the ignition on.
ClientState flying_state(std::int32_t z = 150'000, std::int32_t height_above_ground = 2'000) {
    ClientState s = make_state();
    join_and_fly(s);
    AircraftSnapshot& a = s.aircraft["a1"];
    // With the default height of 2 m above ground, a z of 150 m puts the ground at 148 m.
    a.position = {10'000, 20'000, z};
    a.linear_velocity = {100'000, 0, 0};
    a.height_above_ground_mm = height_above_ground;
    a.ignition_on = true;
    a.engine_spool_power_milli = 700;
    a.fuel_remaining_milli = 800'000;
    // A tick that no other field uses, so a stored acknowledgement tick of 500 can only have come
    // from here.
    s.tick = 500;
    return s;
}

std::vector<std::uint32_t> queued_sequences(const ClientState& s) {
    std::vector<std::uint32_t> out;
    for (const auto& input : s.pending_local_inputs) out.push_back(input.sequence);
    return out;
}

// Both ends are included. Every input goes through the normal recording call, so its rules apply:
// a sequence at or below the acknowledged one is dropped without a word. The last sequence has to
// be below UINT32_MAX or the loop would not end.
void queue(ClientState& s, std::uint32_t first, std::uint32_t last, FlightControlInput control = cruise()) {
    for (std::uint32_t seq = first; seq <= last; ++seq) s.record_local_control_sent(seq, "a1", control);
}

// A full queue gives up its oldest input to take the new one. The drop counter stops at its
// maximum, since wrapping round to 0 would read as if nothing had been lost.
TEST(LocalInputQueue, KeepsAtMost180AndCountsTheDropped) {
    ClientState s = flying_state();
    queue(s, 1, 180);
    EXPECT_EQ(s.pending_local_inputs.size(), 180u);
    EXPECT_EQ(s.pending_inputs_dropped, 0u);
    s.record_local_control_sent(181, "a1", cruise());
    EXPECT_EQ(s.pending_local_inputs.size(), 180u);
    EXPECT_EQ(s.pending_local_inputs.front().sequence, 2u);
    EXPECT_EQ(s.pending_local_inputs.back().sequence, 181u);
    EXPECT_EQ(s.pending_inputs_dropped, 1u);
    EXPECT_EQ(s.last_sent_input_seq, 181u);

    s.pending_inputs_dropped = UINT32_MAX;
    // The queue is still full, so this input pushes another one out and would have raised the
    // counter.
    s.record_local_control_sent(182, "a1", cruise());
    EXPECT_EQ(s.pending_inputs_dropped, UINT32_MAX);
}

// An input the server has already dealt with must not be replayed on top of the record. Sequence
// 10 is refused at an acknowledged 10 and doesn't even count as sent, while 11 is queued.
TEST(LocalInputQueue, InputsAtOrBelowTheAcknowledgedSequenceAreIgnored) {
    ClientState s = flying_state();
    s.last_acked_input_seq = 10;
    s.record_local_control_sent(10, "a1", cruise());
    EXPECT_TRUE(s.pending_local_inputs.empty());
    EXPECT_FALSE(s.last_sent_input_seq);
    s.record_local_control_sent(11, "a1", cruise());
    EXPECT_EQ(queued_sequences(s), (std::vector<std::uint32_t>{11}));
    EXPECT_EQ(s.last_sent_input_seq, 11u);
}

// The inputs belong to one aircraft. One for a different aircraft is not recorded itself, and it
// also takes with it the queue, the last sent sequence and the pose predicted from them.
TEST(LocalInputQueue, AnInputForAnotherAircraftEmptiesTheQueue) {
    ClientState s = flying_state();
    queue(s, 1, 3);
    // Run once beforehand, so that there is a presented pose for the mismatch to remove.
    s.update_local_predicted_aircraft_for_render();
    ASSERT_TRUE(s.presented_ownship);
    s.record_local_control_sent(4, "a9", cruise());
    EXPECT_TRUE(s.pending_local_inputs.empty());
    EXPECT_FALSE(s.presented_ownship);
    EXPECT_FALSE(s.last_sent_input_seq);
    EXPECT_EQ(s.ownship_status.pose_source, Source::fallback_authoritative);

    // Without a local aircraft nothing is recorded either.
    ClientState none = make_state();
    none.record_local_control_sent(1, "a1", cruise());
    EXPECT_TRUE(none.pending_local_inputs.empty());
}

// An acknowledgement for the local aircraft removes the inputs up to and including its sequence,
// unless the record names its own applied input. One for another aircraft, or without a sequence,
// changes nothing at all.
TEST(LocalInputQueue, Acknowledgements) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> record_applied;
        std::string aircraft;
        std::optional<std::uint32_t> ack;
        std::vector<std::uint32_t> left;
        std::uint32_t trimmed;
        std::optional<std::uint32_t> last_acked;
    };
    const Case cases[] = {
        // The record carries its own applied input: the prediction trims.
        {"record with applied input", 3, "a1", 7, {5, 6, 7, 8, 9}, 99, 7},
        {"record without applied input", std::nullopt, "a1", 7, {8, 9}, 3, 7},
        {"nothing to trim still counts", std::nullopt, "a1", 2, {5, 6, 7, 8, 9}, 0, 4},
        {"another aircraft", std::nullopt, "a2", 7, {5, 6, 7, 8, 9}, 99, 4},
        {"no sequence", std::nullopt, "a1", std::nullopt, {5, 6, 7, 8, 9}, 99, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientState s = flying_state();
        s.aircraft["a1"].applied_input_seq = c.record_applied;
        s.last_acked_input_seq = 4;
        s.last_ack_tick = 1;
        // No queue of five inputs can produce 99, so finding it afterwards means that the count
        // wasn't written.
        s.inputs_trimmed_by_last_ack = 99;
        queue(s, 5, 9);
        s.record_local_input_ack(c.aircraft, c.ack);
        EXPECT_EQ(queued_sequences(s), c.left);
        EXPECT_EQ(s.inputs_trimmed_by_last_ack, c.trimmed);
        EXPECT_EQ(s.last_acked_input_seq, c.last_acked);
        // The tick is stored only when the acknowledged sequence goes up. It becomes 500 in the
        // two rows that reach 7 and stays 1 in the others.
        EXPECT_EQ(s.last_ack_tick, c.last_acked == 7u ? std::optional<std::uint32_t>(500) : 1u);
    }
}

TEST(LocalInputQueue, ALowerAcknowledgementTrimsByItsOwnSequence) {
    ClientState s = flying_state();
    queue(s, 5, 9);
    // Set after queueing, because recording would refuse 5 to 8 once 8 is acknowledged.
    s.last_acked_input_seq = 8;
    s.last_ack_tick = 3;
    // The highest acknowledged sequence and its tick stand still, while the queue is cut by the 6
    // that came in: 5 and 6 go, and 8 stays although it was acknowledged before.
    s.record_local_input_ack("a1", 6);
    EXPECT_EQ(s.last_acked_input_seq, 8u);
    EXPECT_EQ(s.last_ack_tick, 3u);
    EXPECT_EQ(queued_sequences(s), (std::vector<std::uint32_t>{7, 8, 9}));
}

// After a change of aircraft the queue can hold inputs of both. Those of the old one would steer
// the new one if replayed, so they are removed by aircraft id and not by sequence.
TEST(LocalInputQueue, InputsOfAnotherAircraftAreDroppedBeforePredicting) {
    ClientState s = flying_state();
    queue(s, 1, 2);
    s.members["p1"].aircraft_id = "a2";
    s.aircraft["a2"] = s.aircraft["a1"];
    s.aircraft["a2"].aircraft_id = "a2";
    // "a2" is the local aircraft by now, so this input joins the queue and doesn't empty it.
    s.record_local_control_sent(3, "a2", cruise());
    s.retain_pending_local_inputs_for_current_aircraft();
    EXPECT_EQ(queued_sequences(s), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(s.last_sent_input_seq, 3u);

    // Without a local aircraft no input has an owner. All of them go, and the last sent sequence
    // with them.
    s.members["p1"].aircraft_id.reset();
    s.retain_pending_local_inputs_for_current_aircraft();
    EXPECT_TRUE(s.pending_local_inputs.empty());
    EXPECT_FALSE(s.last_sent_input_seq);
}

// The record already contains the effect of inputs up to 7, and replaying those would apply them
// twice. The prediction removes them first and records the acknowledgement at the state's tick.
TEST(LocalPrediction, AppliedInputTrimsTheQueueBeforeReplaying) {
    ClientState s = flying_state();
    queue(s, 5, 9);
    s.aircraft["a1"].applied_input_seq = 7;
    s.update_local_predicted_aircraft_for_render();
    EXPECT_EQ(queued_sequences(s), (std::vector<std::uint32_t>{8, 9}));
    EXPECT_EQ(s.inputs_trimmed_by_last_ack, 3u);
    EXPECT_EQ(s.last_acked_input_seq, 7u);
    EXPECT_EQ(s.last_ack_tick, 500u);
    EXPECT_EQ(s.ownship_status.pose_source, Source::predicted_sent_inputs);
    EXPECT_EQ(s.ownship_status.pending_sent_inputs, 2u);

    // The next frame removes nothing and keeps the count.
    s.update_local_predicted_aircraft_for_render();
    EXPECT_EQ(s.inputs_trimmed_by_last_ack, 3u);
}

// Each row starts from a working prediction, breaks it in one way and predicts again. The old pose
// and the correction state must not survive, or a stale aircraft would go on being drawn.
TEST(LocalPrediction, FallsBackWhenThereIsNothingToPredict) {
    struct Case {
        const char* name;
        void (*prepare)(ClientState&);
        Source source;
    };
    const Case cases[] = {
        {"empty queue", [](ClientState& s) { s.pending_local_inputs.clear(); }, Source::fallback_authoritative},
        {"fatal", [](ClientState& s) { s.aircraft["a1"].status.fatal = true; }, Source::fallback_authoritative},
        {"crashed", [](ClientState& s) { s.aircraft["a1"].status.crashed = true; }, Source::fallback_authoritative},
        {"no aircraft", [](ClientState& s) { s.aircraft.clear(); }, Source::authoritative_no_prediction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientState s = flying_state();
        queue(s, 1, 2);
        s.update_local_predicted_aircraft_for_render();
        ASSERT_TRUE(s.presented_ownship);
        // Stands in for a correction in progress, which would otherwise be empty before and after.
        s.last_correction_ack = 4;
        s.correction_stats.started = 2;
        c.prepare(s);
        s.update_local_predicted_aircraft_for_render();
        EXPECT_FALSE(s.presented_ownship);
        EXPECT_FALSE(s.last_correction_ack);
        EXPECT_EQ(s.correction_stats, LocalCorrectionStats{});
        EXPECT_EQ(s.ownship_status.pose_source, c.source);
        // Left out for the row without an aircraft, where the index operator would insert an empty
        // record. The others compare addresses: the record itself is drawn, not a copy.
        if (c.source == Source::fallback_authoritative) {
            EXPECT_EQ(s.presented_my_aircraft(), &s.aircraft["a1"]);
        }
    }
}

// Each queued input stands for one simulated tick, so the length of the queue sets how far ahead
// the aircraft is drawn.
TEST(LocalPrediction, ReplaysEveryQueuedInputOneTickEach) {
    ClientState s = flying_state();
    queue(s, 1, 6);
    s.update_local_predicted_aircraft_for_render();
    ASSERT_TRUE(s.presented_ownship);
    const AircraftSnapshot& p = *s.presented_ownship;
    // Six ticks at about 100 m/s: about 10 m further along +x.
    EXPECT_GT(p.position.x - 10'000, 9'000);
    EXPECT_LT(p.position.x - 10'000, 11'000);
    EXPECT_TRUE(p.orientation);
    // Identity fields stay the record's.
    EXPECT_EQ(p.aircraft_id, "a1");
    // Not simulated: the height stays the record's although the aircraft has moved.
    EXPECT_EQ(p.height_above_ground_mm, 2'000);
    EXPECT_EQ(s.presented_my_aircraft(), &*s.presented_ownship);
    // Nothing is kept between frames: the same queue predicts the same.
    const AircraftSnapshot first = p;
    s.update_local_predicted_aircraft_for_render();
    EXPECT_EQ(*s.presented_ownship, first);
}

// The ground height is position minus height above ground. It is taken off before the replay and
// added back after, so the simulation sees ground at 0 and both flights run through the same
// numbers.
TEST(LocalPrediction, TheGroundUnderTheAircraftIsShiftedOutAndBack) {
    // The same flight 2 m above the ground, once over ground at 148 m and
    // once over ground at 0, differs only by the ground height.
    ClientState high = flying_state(150'000, 2'000);
    ClientState low = flying_state(2'000, 2'000);
    for (ClientState* s : {&high, &low}) {
        queue(*s, 1, 4);
        s->update_local_predicted_aircraft_for_render();
        ASSERT_TRUE(s->presented_ownship);
    }
    const AircraftSnapshot& h = *high.presented_ownship;
    const AircraftSnapshot& l = *low.presented_ownship;
    // Exact equality holds because the replay works on the shifted height in both states.
    // Simulating at 150 m and at 2 m directly could differ.
    EXPECT_EQ(h.position.z, l.position.z + 148'000);
    EXPECT_EQ(h.position.x, l.position.x);
    EXPECT_EQ(h.linear_velocity, l.linear_velocity);

    // A negative height above ground is not shifted: the aircraft flies at
    // its own height.
    ClientState below = flying_state(150'000, -50);
    queue(below, 1, 4);
    below.update_local_predicted_aircraft_for_render();
    ASSERT_TRUE(below.presented_ownship);
    // Bounds of 10 m each way are enough to tell a flight at about 150 m from one shifted down to
    // the ground.
    EXPECT_GT(below.presented_ownship->position.z, 140'000);
    EXPECT_LT(below.presented_ownship->position.z, 160'000);
}

// A toggle is an event and not a state, so merging or skipping queued inputs would change the
// result. The ignition starts on: one toggle turns it off, two turn it on again.
TEST(LocalPrediction, EveryToggleOfTheIgnitionIsReplayed) {
    FlightControlInput toggle = cruise();
    toggle.toggle_ignition = true;
    const struct {
        std::uint32_t toggles;
        bool ignition_on;
    } cases[] = {{1, false}, {2, true}};
    for (const auto& c : cases) {
        ClientState s = flying_state();
        queue(s, 1, c.toggles, toggle);
        s.update_local_predicted_aircraft_for_render();
        ASSERT_TRUE(s.presented_ownship);
        EXPECT_EQ(s.presented_ownship->ignition_on, c.ignition_on) << c.toggles;
    }
}

// The reset drops what was derived from sent inputs: the queue, the last sent sequence, the pose,
// the blend and the smoother. What is known of the server's progress stays, and so do the
// counters.
TEST(LocalPrediction, ResetClearsPredictionButKeepsAcknowledgements) {
    ClientState s = flying_state();
    queue(s, 1, 3);
    s.update_local_predicted_aircraft_for_render();
    // A present 0 is not the same as no acknowledgement, and the reset has to keep it that way.
    s.last_acked_input_seq = 0;
    s.last_ack_tick = 9;
    s.pending_inputs_dropped = 2;
    s.inputs_trimmed_by_last_ack = 1;
    s.correction_blend = CorrectionBlend{};
    s.ownship_subtick_smoother.residual_mm = 5;
    s.ownship_subtick_smoother.anchor = LocalOwnshipSubTickAnchor{};
    s.reset_local_prediction();
    EXPECT_TRUE(s.pending_local_inputs.empty());
    EXPECT_FALSE(s.last_sent_input_seq);
    EXPECT_FALSE(s.presented_ownship);
    EXPECT_FALSE(s.correction_blend);
    // Compared as a whole with a new smoother, so both the residual and the anchor set above have
    // to be gone.
    EXPECT_EQ(s.ownship_subtick_smoother, LocalOwnshipSubTickSmoother{});
    EXPECT_EQ(s.last_acked_input_seq, 0u);
    EXPECT_EQ(s.last_ack_tick, 9u);
    EXPECT_EQ(s.pending_inputs_dropped, 2u);
    EXPECT_EQ(s.inputs_trimmed_by_last_ack, 1u);
    EXPECT_EQ(s.ownship_status.pose_source, Source::authoritative_no_prediction);
}

}  // namespace
}  // namespace zorv_client::state
