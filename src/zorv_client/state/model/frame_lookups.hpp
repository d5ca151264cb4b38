// The look-ups one application of server records shares between its
// records. Internal to the session model.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "zorv_client/state/basics/attribution.hpp"
#include "zorv_client/state/basics/id_maps.hpp"
#include "zorv_client/state/model/aircraft_pilots.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/model/static_identity.hpp"
#include "zorv_client/state/weapons/projectile_lookups.hpp"

namespace zorv_client::state {

// The look-ups of one application: of an update, or of the remote events
// that one presentation step fires. Each record of it finds the side, the
// pilots, the name or the projectile it needs with one search instead of a
// walk of the whole world, roster or projectile list, the look-up being built
// the first time a record asks (from the state as it is then). And the
// aircraft it takes out of the state lose their queued remote spawns and
// events in one pass over the queues at the end, instead of one pass each.
class FrameLookups {
public:
    explicit FrameLookups(ClientState& state) : state_(state) {}
    FrameLookups(FrameLookups&&) = default;
    FrameLookups(const FrameLookups&) = delete;
    FrameLookups& operator=(const FrameLookups&) = delete;

    // The sides of the state's world, which must stay as it is from the
    // first call on.
    const SideNames& sides();
    // The pilots of the state's roster, in which no member may be added,
    // removed or replaced from the first call on; bindings are cleared
    // through `AircraftPilots::unbind` only.
    AircraftPilots& pilots();
    // The state's projectiles and unconfirmed bomb impacts, which change
    // through it only until `finish`.
    ProjectileLookups& projectiles();
    // The identity the roster gives each aircraft, which must stay as it is
    // from the first call on (static_identity.hpp).
    const IdMap<StaticIdentity>& static_identities();

    // The remote projectile spawns and presentation events of the aircraft
    // queued so far are to go; `finish` removes them.
    void drop_queued_of(std::string_view aircraft_id);
    // Removes what `drop_queued_of` named, and the projectiles and impacts
    // removed through `projectiles`, keeping the order of the rest. Called
    // at the end of the application, and before anything else changes or
    // reads the queues or the projectiles.
    void finish();
    // What `finish` does, and the look-ups built so far are let go: the
    // next record that asks builds its look-up again from the state as it
    // is then. When an application is paused between passes, and the rest
    // of the frame loop may change what they were built from.
    void release();

private:
    ClientState& state_;
    std::optional<SideNames> sides_;
    std::optional<AircraftPilots> pilots_;
    std::optional<ProjectileLookups> projectiles_;
    std::optional<IdMap<StaticIdentity>> static_identities_;
    // Per aircraft to drop: how many presentation events and projectile
    // spawns were queued at the time, the first of them its to remove.
    IdMap<std::pair<std::size_t, std::size_t>> dropped_;
};

}  // namespace zorv_client::state
