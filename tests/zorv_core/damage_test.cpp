/*
 * Checks how a 32-bit damage word packs one level per aircraft section. A table pins the position,
 * maximum and name of each field, and later tests convert levels to thousandths of that maximum.
 * Words are built by feeding the result of one with_damage_level call into the next, and are then
 * read back with damage_level or worst_damage_per_mille. The last test sweeps writes over
 * patterned words, so the layout, the writer and the reader must agree on the same bits.
 */
#include "zorv_core/damage.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace zorv_core {
namespace {

TEST(DamageWord, LayoutMaximaAndNames) {
    struct Case {
        DamageSection section;
        std::uint32_t first_bit, max;
        const char* name;
    } cases[] = {
        {DamageSection::Front, 0, 15, "Front"},          {DamageSection::CatastrophicFront, 4, 15, "CatastrophicFront"},
        {DamageSection::LowerFront, 8, 3, "LowerFront"}, {DamageSection::ForwardGuns, 10, 3, "ForwardGuns"},
        {DamageSection::RightWing, 12, 31, "RightWing"}, {DamageSection::LeftWing, 17, 31, "LeftWing"},
        {DamageSection::Rudder, 22, 31, "Rudder"},       {DamageSection::Elevator, 27, 31, "Elevator"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(damage_max_level(c.section), c.max);
        EXPECT_EQ(damage_section_name(c.section), c.name);
        // Level 1 in an empty word exposes the lowest bit of the field, 1 << 12 = 4,096 for
        // RightWing. The eight fields fill all 32 bits without a gap, so widening one would run
        // into its neighbour.
        EXPECT_EQ(with_damage_level(0, c.section, 1), 1u << c.first_bit) << c.name;
        EXPECT_EQ(damage_level(0xFFFF'FFFFu, c.section), c.max);
    }
}

TEST(DamageWord, PerMilleReadings) {
    // The share is rounded to nearest, not truncated: 1 of 3 gives 333.3 and reads 333, while 7 of
    // 15 gives 466.7 and reads 467.
    EXPECT_EQ(damage_level_per_mille(DamageSection::LowerFront, 1), 333u);
    EXPECT_EQ(damage_level_per_mille(DamageSection::Front, 7), 467u);
    EXPECT_EQ(damage_level_per_mille(DamageSection::RightWing, 1), 32u);
    EXPECT_EQ(damage_level_per_mille(DamageSection::Front, 1), 67u);
    for (DamageSection s : kAllDamageSections) {
        EXPECT_EQ(damage_level_per_mille(s, 0), 0u);
        EXPECT_EQ(damage_level_per_mille(s, damage_max_level(s)), 1'000u);
    }
    EXPECT_EQ(worst_damage_per_mille(0), 0);
    EXPECT_EQ(worst_damage_per_mille(with_damage_level(0, DamageSection::Rudder, 31)), 1'000);
    std::uint32_t word = with_damage_level(0, DamageSection::Front, 7);
    word = with_damage_level(word, DamageSection::LowerFront, 1);
    // The worst reading is the largest share, not a sum: Front 7 of 15 is 467 and LowerFront 1 of
    // 3 is 333.
    EXPECT_EQ(worst_damage_per_mille(word), 467);
}

TEST(DamageWord, WritingOneSectionLeavesEveryOtherBitUnchanged) {
    const std::uint32_t words[] = {0u, 0xFFFF'FFFFu, 0xA5A5'5A5Au, 0x1234'5678u, 0x8000'0001u};
    for (std::uint32_t word : words) {
        for (DamageSection s : kAllDamageSections) {
            const DamageFieldLayout f = damage_field_layout(s);
            const std::uint32_t mask = damage_max_level(s) << f.first_bit;
            // Two levels past the maximum test the clamp. Level 4 in the two-bit LowerFront must
            // be stored as 3, since its third bit would land in ForwardGuns.
            for (std::uint32_t level = 0; level <= damage_max_level(s) + 2; ++level) {
                const std::uint32_t written = with_damage_level(word, s, level);
                ASSERT_EQ(written & ~mask, word & ~mask);
                ASSERT_EQ(damage_level(written, s), std::min(level, damage_max_level(s)));
            }
        }
    }
}

}  // namespace
}  // namespace zorv_core
