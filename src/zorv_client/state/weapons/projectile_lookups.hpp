// The client's projectiles and unconfirmed bomb impacts found by their owner
// for the verdicts of one application, instead of a walk of every projectile
// for each verdict: each search finds the first match in list order, as a
// walk would. Projectiles and impacts taken out while it lives stay in their
// lists, marked, until `finish` removes them (keeping the order of the
// rest), so that the places it keeps hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "zorv_client/state/basics/id_maps.hpp"
#include "zorv_client/state/weapons/projectiles.hpp"
#include "zorv_protocol/signals.hpp"

namespace zorv_client::state {

class ProjectileLookups {
public:
    // While it lives, the lists change only through it.
    ProjectileLookups(std::vector<LocalProjectile>& projectiles, std::vector<UnconfirmedBombImpact>& unconfirmed);

    // The first projectile of the owner with the weapon and no impact yet.
    LocalProjectile* first_in_flight(std::string_view owner, zorv_protocol::CombatWeaponKind weapon);
    // The first bomb of the owner without a shot id and no impact yet.
    LocalProjectile* first_bomb_in_flight(std::string_view owner);
    // The first bomb of the owner without a shot id that struck at the point.
    LocalProjectile* first_bomb_struck_at(std::string_view owner, const zorv_protocol::FixedVec3& point);
    // The first projectile of the owner with the weapon and shot id.
    LocalProjectile* first_shot(std::string_view owner, zorv_protocol::CombatWeaponKind weapon,
                                std::uint32_t shot_id);
    // The first unconfirmed impact of the owner.
    UnconfirmedBombImpact* first_unconfirmed(std::string_view owner);

    // A pointer found above holds until the next `add`.
    void remove(const LocalProjectile* projectile);
    void remove(const UnconfirmedBombImpact* impact);
    void add(LocalProjectile projectile);

    // Takes the removed projectiles and impacts out of their lists, then
    // keeps the projectiles within their limit (what `add` made may pass
    // it); the look-ups are not used after.
    void finish();

private:
    // Places in a list, in list order; the entries before `from` match
    // nothing that is still asked for.
    struct Places {
        std::vector<std::uint32_t> at;
        std::size_t from = 0;
    };
    struct Owned {
        std::array<Places, 2> by_weapon;  // `from`: none in flight before it
        std::size_t bombs_from = 0;       // in by_weapon[secondary]: no bomb without a shot id in flight before it
        std::map<std::uint64_t, Places> by_shot;  // by weapon and shot id
        Places unconfirmed;
    };

    Owned* owned(std::string_view owner);
    void index(std::uint32_t place);
    // The first place of `places`, from its `from` on, whose projectile is
    // not removed and matches; `from` moves past those before it that
    // never will.
    template <class Matches, class NeverAgain>
    LocalProjectile* first(Places& places, std::size_t& from, Matches matches, NeverAgain never_again);

    std::vector<LocalProjectile>& projectiles_;
    std::vector<UnconfirmedBombImpact>& unconfirmed_;
    std::vector<bool> removed_projectiles_;
    std::vector<bool> removed_impacts_;
    IdMap<Owned> owners_;
    bool removed_any_ = false;
};

}  // namespace zorv_client::state
