#include "zorv_client/state/model/aircraft_pilots.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client::state {
namespace {

using testing::member;

std::vector<std::string> player_ids(std::span<const AircraftPilots::Pilot> pilots) {
    std::vector<std::string> out;
    for (const auto& pilot : pilots) out.push_back(*pilot.player_id);
    return out;
}

// p1 and p5 fly a1, p2 (a blank callsign) and p3 fly b1, p4 flies nothing.
IdMap<zorv_protocol::SessionMemberSnapshot> roster() {
    IdMap<zorv_protocol::SessionMemberSnapshot> members;
    members["p5"] = member("p5", "Five", "a1");
    members["p3"] = member("p3", "  Cee ", "b1");
    members["p1"] = member("p1", " One", "a1");
    members["p2"] = member("p2", " \t", "b1");
    members["p4"] = member("p4", "Four");
    return members;
}

TEST(AircraftPilots, MembersFlyingEachAircraftInMemberOrder) {
    auto members = roster();
    AircraftPilots pilots(members);
    EXPECT_EQ(player_ids(pilots.flying("a1")), (std::vector<std::string>{"p1", "p5"}));
    EXPECT_EQ(player_ids(pilots.flying("b1")), (std::vector<std::string>{"p2", "p3"}));
    EXPECT_TRUE(pilots.flying("c1").empty());
    EXPECT_TRUE(pilots.flying("").empty());
    ASSERT_NE(pilots.first_flying("b1"), nullptr);
    EXPECT_EQ(pilots.first_flying("b1")->member, &members.at("p2"));
    EXPECT_EQ(pilots.first_flying("c1"), nullptr);
}

TEST(AircraftPilots, DisplayNameIsTheFirstCallsignThatIsNotBlank) {
    auto members = roster();
    members["p0"] = member("p0", "   ", "c1");
    AircraftPilots pilots(members);
    const std::pair<std::string, std::string> cases[] = {
        {"a1", "One"},  // trimmed
        {"b1", "Cee"},  // p2's callsign is blank
        {"c1", "c1"},   // the only pilot's callsign is blank
        {"z9", "z9"},   // nobody flies it
    };
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(pilots.display_name(id), name) << id;
        EXPECT_EQ(pilots.display_name(id), name) << id << " asked again";
    }
}

// Unbinding one aircraft clears its pilots' bindings in member order and
// nobody else's; the aircraft is then flown by nobody and named by its id,
// and every other aircraft, before and after it in id order, is still found.
TEST(AircraftPilots, UnbindClearsTheBindingsOfOneAircraftOnly) {
    IdMap<zorv_protocol::SessionMemberSnapshot> members;
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        members["p" + n] = member("p" + n, "C" + n, "aircraft-with-a-long-id-" + n);
        members["q" + n] = member("q" + n, "D" + n, "aircraft-with-a-long-id-" + n);
    }
    AircraftPilots pilots(members);
    const std::string gone = "aircraft-with-a-long-id-4";
    std::vector<std::string> unbound;
    pilots.unbind(gone, [&](const AircraftPilots::Pilot& pilot) {
        EXPECT_EQ(pilot.member->aircraft_id, gone);  // called before the binding goes
        unbound.push_back(*pilot.player_id);
    });
    EXPECT_EQ(unbound, (std::vector<std::string>{"p4", "q4"}));
    EXPECT_FALSE(members.at("p4").aircraft_id);
    EXPECT_FALSE(members.at("q4").aircraft_id);
    EXPECT_TRUE(pilots.flying(gone).empty());
    EXPECT_EQ(pilots.display_name(gone), gone);
    for (int i = 0; i < 10; ++i) {
        if (i == 4) continue;
        const std::string id = "aircraft-with-a-long-id-" + std::to_string(i);
        EXPECT_EQ(player_ids(pilots.flying(id)),
                  (std::vector<std::string>{"p" + std::to_string(i), "q" + std::to_string(i)}));
        EXPECT_EQ(members.at("p" + std::to_string(i)).aircraft_id, id);
    }

    // Once unbound, again is nothing; so is an aircraft nobody flies.
    pilots.unbind(gone, [](const auto&) { ADD_FAILURE() << "called again"; });
    pilots.unbind("z9", [](const auto&) { ADD_FAILURE() << "called for an aircraft nobody flies"; });
}

}  // namespace
}  // namespace zorv_client::state
