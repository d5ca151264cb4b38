/*
 * Files the places of both lists under their owner once, then answers the searches from those
 * short place lists. The constructor and `add` fill them through `index`, always in ascending
 * places, so the first entry that fits is also the first in the underlying list. The projectile
 * searches share `first`, which moves a cursor past entries that can no longer match, so repeated
 * verdicts do not rescan them. `remove` only sets a flag that the searches respect, and `finish`
 * does the actual erasing.
 */
#include "zorv_client/state/weapons/projectile_lookups.hpp"

#include <utility>

namespace zorv_client::state {

namespace {

using zorv_protocol::CombatWeaponKind;

// The subscript into `by_weapon`: secondary is 1, any other value 0. The bomb searches below write
// that 1 out.
std::size_t weapon_index(CombatWeaponKind weapon) { return weapon == CombatWeaponKind::secondary ? 1 : 0; }

// The weapon goes above the 32 bits of the shot id, so equal ids of two weapons stay apart: shot 7
// is key 7 for index 0 and 4,294,967,303 for index 1.
std::uint64_t shot_key(CombatWeaponKind weapon, std::uint32_t shot_id) {
    return std::uint64_t{weapon_index(weapon)} << 32 | shot_id;
}

// Takes the marked entries out of the list, keeping the order of the rest.
template <class T>
void take_out(std::vector<T>& list, const std::vector<bool>& marked) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (marked[i]) continue;
        // Until the first marked entry `kept` equals `i`, and an element must not be moved onto
        // itself. With only the second of three marked, the third moves to place 1 and the last
        // place is cut off.
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

}  // namespace

// Both flag vectors start with one entry per list element and are read by place, so they must keep
// the length of their lists.
ProjectileLookups::ProjectileLookups(std::vector<LocalProjectile>& projectiles,
                                     std::vector<UnconfirmedBombImpact>& unconfirmed)
    : projectiles_(projectiles),
      unconfirmed_(unconfirmed),
      removed_projectiles_(projectiles.size(), false),
      removed_impacts_(unconfirmed.size(), false) {
    for (std::uint32_t place = 0; place < projectiles_.size(); ++place) index(place);
    for (std::uint32_t place = 0; place < unconfirmed_.size(); ++place) {
        auto entry = owners_.find(unconfirmed_[place].owner_aircraft_id);
        if (entry == owners_.end()) entry = owners_.emplace(unconfirmed_[place].owner_aircraft_id, Owned{}).first;
        entry->second.unconfirmed.at.push_back(place);
    }
}

// Enters one place under its owner. A projectile without an owner is left out and no search finds
// it; one with a shot id is entered twice, by weapon and by shot.
void ProjectileLookups::index(std::uint32_t place) {
    const LocalProjectile& p = projectiles_[place];
    if (!p.owner_aircraft_id) return;
    auto entry = owners_.find(*p.owner_aircraft_id);
    if (entry == owners_.end()) entry = owners_.emplace(*p.owner_aircraft_id, Owned{}).first;
    entry->second.by_weapon[weapon_index(p.weapon)].at.push_back(place);
    if (p.client_shot_id) entry->second.by_shot[shot_key(p.weapon, *p.client_shot_id)].at.push_back(place);
}

// Null for an owner with nothing entered; asking does not create an entry.
ProjectileLookups::Owned* ProjectileLookups::owned(std::string_view owner) {
    const auto it = owners_.find(owner);
    return it == owners_.end() ? nullptr : &it->second;
}

// `never_again` must be a condition that stays true once it holds, since `from` never moves back
// and an entry passed over is lost to later searches. Entries that merely fail `matches` now are
// skipped by the second loop without moving `from`.
template <class Matches, class NeverAgain>
LocalProjectile* ProjectileLookups::first(Places& places, std::size_t& from, Matches matches, NeverAgain never_again) {
    const auto gone = [&](std::uint32_t place) {
        return removed_projectiles_[place] || never_again(projectiles_[place]);
    };
    while (from < places.at.size() && gone(places.at[from])) ++from;
    for (std::size_t k = from; k < places.at.size(); ++k) {
        const std::uint32_t place = places.at[k];
        if (!removed_projectiles_[place] && matches(projectiles_[place])) return &projectiles_[place];
    }
    return nullptr;
}

// With places 2, 5 and 9, where 2 has struck and 5 is removed, the cursor moves to the third entry
// and the projectile at 9 is returned.
LocalProjectile* ProjectileLookups::first_in_flight(std::string_view owner, CombatWeaponKind weapon) {
    Owned* o = owned(owner);
    if (o == nullptr) return nullptr;
    // A projectile that has struck stays struck.
    const auto struck = [](const LocalProjectile& p) { return p.impact.has_value(); };
    Places& places = o->by_weapon[weapon_index(weapon)];
    return first(places, places.from, [&](const LocalProjectile& p) { return !struck(p); }, struck);
}

// Needs a cursor of its own: it passes over projectiles with a shot id for good, while
// `first_in_flight` must still find those in the same place list.
LocalProjectile* ProjectileLookups::first_bomb_in_flight(std::string_view owner) {
    Owned* o = owned(owner);
    if (o == nullptr) return nullptr;
    const auto never = [](const LocalProjectile& p) { return p.client_shot_id.has_value() || p.impact.has_value(); };
    return first(o->by_weapon[1], o->bombs_from, [&](const LocalProjectile& p) { return !never(p); }, never);
}

// The cursor is local and dropped afterwards, so the shared ones are untouched. The position must
// equal the point in all three coordinates.
LocalProjectile* ProjectileLookups::first_bomb_struck_at(std::string_view owner, const zorv_protocol::FixedVec3& point) {
    Owned* o = owned(owner);
    if (o == nullptr) return nullptr;
    // A bomb still falling may strike later: every bomb is looked at.
    std::size_t from = 0;
    return first(
        o->by_weapon[1], from,
        [&](const LocalProjectile& p) { return !p.client_shot_id && p.impact && p.position == point; },
        [](const LocalProjectile&) { return false; });
}

// Struck projectiles match too; only removal ends an entry. Where a shot id occurs twice, the
// second is found once the first is removed.
LocalProjectile* ProjectileLookups::first_shot(std::string_view owner, CombatWeaponKind weapon, std::uint32_t shot_id) {
    Owned* o = owned(owner);
    if (o == nullptr) return nullptr;
    const auto it = o->by_shot.find(shot_key(weapon, shot_id));
    if (it == o->by_shot.end()) return nullptr;
    const auto any = [](const LocalProjectile&) { return true; };
    return first(it->second, it->second.from, any, [](const LocalProjectile&) { return false; });
}

UnconfirmedBombImpact* ProjectileLookups::first_unconfirmed(std::string_view owner) {
    Owned* o = owned(owner);
    if (o == nullptr) return nullptr;
    // Removal is the only thing that rules an impact out, so the cursor itself ends on the answer.
    Places& places = o->unconfirmed;
    while (places.from < places.at.size() && removed_impacts_[places.at[places.from]]) ++places.from;
    return places.from < places.at.size() ? &unconfirmed_[places.at[places.from]] : nullptr;
}

// The place is the distance from the start of the list, so the pointer must point into the list's
// current storage and must not be null. Removing the same element twice changes nothing more.
void ProjectileLookups::remove(const LocalProjectile* projectile) {
    removed_projectiles_[static_cast<std::size_t>(projectile - projectiles_.data())] = true;
    removed_any_ = true;
}

void ProjectileLookups::remove(const UnconfirmedBombImpact* impact) {
    removed_impacts_[static_cast<std::size_t>(impact - unconfirmed_.data())] = true;
    removed_any_ = true;
}

// The place is read before the push, and the element and its flag must exist before `index` and
// the searches use them.
void ProjectileLookups::add(LocalProjectile projectile) {
    const auto place = static_cast<std::uint32_t>(projectiles_.size());
    projectiles_.push_back(std::move(projectile));
    removed_projectiles_.push_back(false);
    index(place);
}

void ProjectileLookups::finish() {
    // Removed entries leave first; otherwise they would count towards the limit and push out
    // projectiles that are still wanted.
    if (removed_any_) {
        take_out(projectiles_, removed_projectiles_);
        take_out(unconfirmed_, removed_impacts_);
        removed_any_ = false;
    }
    // What `add` made beyond the limit retires the oldest.
    make_room_for_projectiles(projectiles_, 0);
}

}  // namespace zorv_client::state
