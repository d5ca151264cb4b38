// Battle damage: eight structural sections, each with a level packed into one
// 32-bit word, and the reading of levels as thousandths of their maximum.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zorv_core {

enum class DamageSection : std::uint8_t {
    Front = 0,
    CatastrophicFront = 1,
    LowerFront = 2,
    ForwardGuns = 3,
    RightWing = 4,
    LeftWing = 5,
    Rudder = 6,
    Elevator = 7,
};

inline constexpr std::array<DamageSection, 8> kAllDamageSections{
    DamageSection::Front,    DamageSection::CatastrophicFront, DamageSection::LowerFront, DamageSection::ForwardGuns,
    DamageSection::RightWing, DamageSection::LeftWing,         DamageSection::Rudder,     DamageSection::Elevator,
};

// The section's name as it is printed in diagnostics ("Front", "RightWing", ...).
std::string_view damage_section_name(DamageSection section);

struct DamageFieldLayout {
    std::uint32_t first_bit;
    std::uint32_t width;
};

constexpr DamageFieldLayout damage_field_layout(DamageSection section) {
    switch (section) {
        case DamageSection::Front: return {0, 4};
        case DamageSection::CatastrophicFront: return {4, 4};
        case DamageSection::LowerFront: return {8, 2};
        case DamageSection::ForwardGuns: return {10, 2};
        case DamageSection::RightWing: return {12, 5};
        case DamageSection::LeftWing: return {17, 5};
        case DamageSection::Rudder: return {22, 5};
        case DamageSection::Elevator: return {27, 5};
    }
    return {0, 0};
}

// 15 for the four-bit sections, 3 for the two-bit ones, 31 for the five-bit ones.
constexpr std::uint32_t damage_max_level(DamageSection section) {
    return (1u << damage_field_layout(section).width) - 1;
}

constexpr std::uint32_t damage_level(std::uint32_t word, DamageSection section) {
    const DamageFieldLayout f = damage_field_layout(section);
    return (word >> f.first_bit) & ((1u << f.width) - 1);
}

// The word with the section's level replaced; a level above the maximum is
// stored as the maximum. The other sections' bits are unchanged.
constexpr std::uint32_t with_damage_level(std::uint32_t word, DamageSection section, std::uint32_t level) {
    const DamageFieldLayout f = damage_field_layout(section);
    const std::uint32_t max = (1u << f.width) - 1;
    const std::uint32_t mask = max << f.first_bit;
    return (word & ~mask) | ((level > max ? max : level) << f.first_bit);
}

constexpr void set_damage_level(std::uint32_t& word, DamageSection section, std::uint32_t level) {
    word = with_damage_level(word, section, level);
}

// (level x 1,000 + maximum / 2) / maximum.
constexpr std::uint32_t damage_level_per_mille(DamageSection section, std::uint32_t level) {
    const std::uint32_t max = damage_max_level(section);
    return (level * 1'000 + max / 2) / max;
}

constexpr std::uint32_t damage_section_per_mille(std::uint32_t word, DamageSection section) {
    return damage_level_per_mille(section, damage_level(word, section));
}

// The largest of the eight section per-milles.
constexpr std::uint16_t worst_damage_per_mille(std::uint32_t word) {
    std::uint32_t worst = 0;
    for (DamageSection s : kAllDamageSections) {
        const std::uint32_t pm = damage_section_per_mille(word, s);
        if (pm > worst) worst = pm;
    }
    return static_cast<std::uint16_t>(worst);
}

}  // namespace zorv_core
