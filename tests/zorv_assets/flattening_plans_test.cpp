/*
 * Tests three lookups against slow, plain versions or worked answers: the flattening plans of a
 * world's fields, the nearest-point index and the field layout index. Random worlds and points
 * come from generators with fixed seeds, so a failing world or set number names the same data on
 * the next run. For the plans, each world is rewritten without constructs, their points added as
 * service slots of the fields the rule picks, and both worlds must then yield equal plans.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_assets/nearest_points.hpp"
#include "zorv_assets/world_scale_contract.hpp"

namespace zorv_assets {
namespace {

// The value modulo 2^32, as a signed 32-bit number.
std::int32_t wrapped(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Coordinates drawn from a coarse lattice (so that distances tie), near the
// ends of the 32-bit range (so that differences wrap) and at a structure's
// reach from the lattice (500,000 mm and one more).
std::int32_t plans_coordinate(std::mt19937& random) {
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    // The cast comes before the subtraction because random() is unsigned. The result is one of
    // nine values from -1,000,000 to 1,000,000 in steps of 250,000.
    const std::int32_t lattice = static_cast<std::int32_t>(random() % 9) * 250'000 - 1'000'000;
    switch (random() % 8) {
    case 0: return highest - static_cast<std::int32_t>(random() % 300'000);
    case 1: return lowest + static_cast<std::int32_t>(random() % 300'000);
    // Seen from a field on the same lattice value, +500,000 is the last coordinate still within
    // reach, and -500,001 is the first one beyond it on the other side.
    case 2: return lattice + 500'000;
    case 3: return lattice - 500'001;
    default: return lattice;
    }
}

// A small world of every kind of airfield and structure, and a contract
// that assigns layouts by exact ids and by prefixes.
CanonicalWorld small_world(std::mt19937& random, WorldScaleContractDefinition& contract) {
    CanonicalWorld world;
    auto& terrain = world.definition.terrain;
    terrain.cell_size_mm = static_cast<std::int32_t>(random() % 3) * 40'000 + 1'000;
    terrain.world_x_bias_mm = static_cast<std::int32_t>(random() % 1'000'000);
    terrain.world_y_bias_mm = -static_cast<std::int32_t>(random() % 1'000'000);
    const char* const ids[] = {"north_1", "north_2", "south", "east", "north_1", "west"};  // one id twice
    // The count runs from none to nine, so a world with constructs but no field to take them can
    // come up too.
    const std::size_t fields = random() % 10;
    for (std::size_t f = 0; f < fields; ++f) {
        WorldFieldDefinition field;
        // Fields that share an id stay separate, which matters because the rule compares ids: a
        // construct nearest to one north_1 also counts for another north_1 within reach.
        field.field_id = ids[random() % 6];
        field.center_mm = {plans_coordinate(random), plans_coordinate(random)};
        switch (random() % 4) {
        case 0:
            // The ll suffix widens the subtraction to 64 bits. A centre near the lowest value
            // would otherwise overflow before wrapped() could fold it round to the high end.
            field.rectangle_min_mm = Pair32{wrapped(field.center_mm[0] - 30'000ll), wrapped(field.center_mm[1] - 20'000ll)};
            // The height is 0 or 40,000, so some rectangles have no area.
            field.rectangle_size_mm = Pair32{60'000, static_cast<std::int32_t>(random() % 2) * 40'000};
            break;
        case 1: field.detail_half_extents_mm = Pair32{25'000, 35'000}; break;
        default: break;
        }
        for (std::size_t s = random() % 3; s > 0; --s) {
            WorldFieldServiceSlot slot;
            slot.offset_mm = {static_cast<std::int32_t>(random() % 200'000) - 100'000, 70'000, 0};
            field.service_slots.push_back(slot);
        }
        world.definition.fields.push_back(field);
    }
    const std::size_t constructs = random() % 14;
    for (std::size_t c = 0; c < constructs; ++c) {
        WorldConstructParentDefinition construct;
        construct.anchor_mm = {plans_coordinate(random), plans_coordinate(random), 0};
        for (std::size_t k = random() % 3; k > 0; --k) {
            WorldConstructChildDefinition child;
            child.offset_mm = {static_cast<std::int32_t>(random() % 160'000) - 80'000,
                               static_cast<std::int32_t>(random() % 160'000) - 80'000, 0};
            construct.children.push_back(child);
        }
        world.definition.constructs.push_back(construct);
    }
    contract = {};
    contract.layout_families = {{"pad", {90'000, 50'000}, {}, {}, {}, {}}, {"wide", {300'000, 20'000}, {}, {}, {}, {}}};
    // An exact id beats a prefix: south gets wide, and north_2 gets pad although "nor" in the
    // first assignment fits it too. north_1 gets wide through "nor", while east and west match
    // nothing.
    contract.field_layout_assignments = {{"a", "wide", {"south"}, {"nor"}, {}}, {"b", "pad", {"north_2"}, {"north_"}, {}}};
    return world;
}

// The rule as written, structure by structure and field by field: for each
// field, each construct within reach whose nearest field (starting from
// this field, replaced only by a strictly nearer one) has this field's id.
// Each such construct becomes service slots of the field at its anchor and
// children, which grow the bounds as the construct does.
CanonicalWorld with_constructs_as_slots(const CanonicalWorld& world) {
    CanonicalWorld reference = world;
    reference.definition.constructs.clear();
    // Fields are read from the original while slots go into the copy, so a slot added for one
    // field cannot affect the choice for the next.
    const auto& fields = world.definition.fields;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const auto [cx, cy] = fields[f].center_mm;
        for (const auto& construct : world.definition.constructs) {
            const std::int32_t ax = construct.anchor_mm[0], ay = construct.anchor_mm[1];
            // Reach uses the wrapped difference: with the anchor at the lowest value and the
            // centre at the highest, -(2^32 - 1) becomes 1, which is within reach. Holding the
            // result in 64 bits lets std::abs take -2^31 without overflow.
            const std::int64_t reach_x = wrapped(std::int64_t{ax} - cx), reach_y = wrapped(std::int64_t{ay} - cy);
            if (std::abs(reach_x) > 500'000 || std::abs(reach_y) > 500'000) continue;
            auto distance = [&](const WorldFieldDefinition& other) {
                // Distance, unlike reach, uses the true difference. Each one can come close to
                // 2^32, so the sum of two squares can approach 2^65, too large for 64 bits.
                const __int128 dx = std::int64_t{ax} - other.center_mm[0], dy = std::int64_t{ay} - other.center_mm[1];
                return dx * dx + dy * dy;
            };
            // Starting from this field lets it win ties. With just two fields, at 0 and 500,000 on
            // one axis, and an anchor at 250,000, the distances are equal and the construct counts
            // for both. When several other fields tie as nearest, the earliest decides by its id.
            const WorldFieldDefinition* nearest = &fields[f];
            for (const auto& other : fields)
                if (distance(other) < distance(*nearest)) nearest = &other;
            if (nearest->field_id != fields[f].field_id) continue;
            auto add_point = [&](std::int32_t px, std::int32_t py) {
                WorldFieldServiceSlot slot;
                // The offset is wrapped, so adding it to the centre modulo 2^32 gives back the
                // point even when the two lie at opposite ends of the range.
                slot.offset_mm = {wrapped(std::int64_t{px} - cx), wrapped(std::int64_t{py} - cy), 0};
                reference.definition.fields[f].service_slots.push_back(slot);
            };
            add_point(ax, ay);
            for (const auto& child : construct.children)
                add_point(wrapped(std::int64_t{ax} + child.offset_mm[0]), wrapped(std::int64_t{ay} + child.offset_mm[1]));
        }
    }
    return reference;
}

TEST(FlatteningPlans, StructuresCountForTheFieldsTheRuleNames) {
    std::mt19937 random(2024);
    std::size_t with_structures = 0;
    for (int world_number = 0; world_number < 400; ++world_number) {
        WorldScaleContractDefinition contract;
        CanonicalWorld world = small_world(random, contract);
        CanonicalWorld reference = with_constructs_as_slots(world);
        // Even worlds use the contract and odd ones pass null, so plans are compared both with and
        // without assigned layouts.
        const WorldScaleContractDefinition* given = world_number % 2 == 0 ? &contract : nullptr;
        world.populate_field_flattening_plans(given);
        reference.populate_field_flattening_plans(given);
        ASSERT_EQ(world.field_flattening_plans, reference.field_flattening_plans) << "world " << world_number;
        // Counts the fields that gained slots in the reference. Without a lower limit, worlds
        // whose constructs were all out of reach would compare equal and show nothing about
        // constructs.
        for (std::size_t f = 0; f < world.definition.fields.size(); ++f)
            if (reference.definition.fields[f].service_slots.size() > world.definition.fields[f].service_slots.size())
                ++with_structures;
    }
    EXPECT_GT(with_structures, 100u) << "the worlds must give fields structures to count";
}

TEST(NearestPoints, FindsEveryPointAtTheLeastDistance) {
    std::mt19937 random(99);
    // One vector serves every query, so nearest() has to replace the earlier result, with an empty
    // one when the set has no points.
    std::vector<std::uint32_t> found;
    for (int set = 0; set < 60; ++set) {
        std::vector<NearestPoints::Point> points(random() % 40);
        for (auto& p : points) p = {plans_coordinate(random), plans_coordinate(random)};
        const NearestPoints index(points);
        for (int q = 0; q < 40; ++q) {
            const NearestPoints::Point query = {plans_coordinate(random), plans_coordinate(random)};
            std::vector<std::uint32_t> expected;
            unsigned __int128 best = 0;
            for (std::uint32_t i = 0; i < points.size(); ++i) {
                const __int128 dx = std::int64_t{query[0]} - points[i][0], dy = std::int64_t{query[1]} - points[i][1];
                const auto d = static_cast<unsigned __int128>(dx * dx + dy * dy);
                // The empty check admits the first point, since no distance is below the initial
                // 0. A nearer point restarts the list and an equal one joins it, so indices
                // ascend, and the index must return them in that order.
                if (expected.empty() || d < best) {
                    expected = {i};
                    best = d;
                } else if (d == best) {
                    expected.push_back(i);
                }
            }
            index.nearest(query, found);
            ASSERT_EQ(found, expected) << "set " << set << " query " << q;
        }
    }
}

// The index answers as the lookup's rule says: an exact id in any
// assignment first, else the first assignment with any prefix of the id,
// then the first layout family of that assignment's layout id.
TEST(FieldLayoutIndex, FirstExactIdThenFirstAssignmentWithAPrefixThenFirstFamily) {
    WorldScaleContractDefinition c;
    c.layout_families = {{"one", {1, 1}, {}, {}, {}, {}}, {"two", {2, 2}, {}, {}, {}, {}}, {"one", {3, 3}, {}, {}, {}, {}}};
    c.field_layout_assignments = {{"a", "two", {}, {"north_long"}, {}},
                                  {"b", "one", {"north_long_7", "twice"}, {"no"}, {}},
                                  {"c", "two", {"twice"}, {"n"}, {}},
                                  {"d", "none", {"lost"}, {"s"}, {}}};
    const FieldLayoutIndex index(c);
    struct Case {
        const char* field_id;
        std::int32_t pad;  // 0 for none
    };
    // north_long_7 is an exact id of b, which beats a's prefix. north_long_8 falls to a. north is
    // shorter than north_long, so b's "no" takes it. twice is exact in both b and c, and b comes
    // first. lost and south reach d, whose layout id has no family, so they get none. The second
    // family named one, with pad 3, must not be returned.
    for (const Case& k : {Case{"north_long_7", 1}, Case{"north_long_8", 2}, Case{"north", 1}, Case{"nx", 2},
                          Case{"twice", 1}, Case{"lost", 0}, Case{"south", 0}, Case{"", 0}, Case{"east", 0}}) {
        const WorldFieldLayoutDefinition* layout = index.find(k.field_id);
        EXPECT_EQ(layout ? layout->field_pad_size_mm[0] : 0, k.pad) << k.field_id;
        // This compares pointers, so both lookups must return the very same family, not merely one
        // with equal sizes.
        EXPECT_EQ(find_field_layout(c, k.field_id), layout) << k.field_id;
    }
}

}  // namespace
}  // namespace zorv_assets
