// A frame whose texts are as long as a frame may make them is applied
// without a copy of any of them whole: every line, notice, key and queued
// event built of a server's text takes of it only what it keeps. Watched
// through the program's allocations: none during the application is as long
// as one of the texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/apply/update_application.hpp"

namespace {

// The largest block asked for while `watching`.
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};

}  // namespace

void* operator new(std::size_t bytes) {
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t seen = largest.load(std::memory_order_relaxed);
        while (bytes > seen && !largest.compare_exchange_weak(seen, bytes)) {
        }
    }
    if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace zorv_client::state {
namespace {

using namespace testing;
namespace proto = zorv_protocol;

TEST(LongTexts, AFrameOfTextsAsLongAsAFrameIsAppliedWithoutACopyOfAnyWhole) {
    const std::string long_text(std::size_t{4} << 20, 'x');
    const auto long_id = [&](char c) { return std::string(long_text.size(), c); };

    for (const bool presented : {false, true}) {
        SCOPED_TRACE(presented ? "with the remote presentation" : "without it");
        ClientState state = make_state();
        join_and_fly(state);
        if (presented) state.set_remote_aircraft_presentation_config(RemoteAircraftPresentationConfig{});
        state.members["p2"] = member("p2", "BRAVO", std::string("b2"), "side_b");
        state.aircraft["b2"] = aircraft("b2");

        auto u = tick_update(7, {aircraft("a1"), aircraft("b2")});
        auto& s = u.signaling;
        s.identity.push_back(identity_signal<0>(member(long_id('p'), long_text, std::nullopt, long_id('s'))));
        s.identity.push_back(identity_signal<0>(member("p9", long_text, std::nullopt, std::nullopt)));
        s.identity.push_back(identity_signal<2>(member("p2", long_text, std::string("b2"), "side_b")));
        s.lifecycle.push_back({proto::AircraftSpawnedEvent{long_id('a'), "p9", std::nullopt}});
        s.lifecycle.push_back({proto::FatalityRecordedEvent{"p1", std::nullopt, long_text}});
        s.lifecycle.push_back({proto::AircraftDespawnedEvent{long_id('d'), std::nullopt, long_text}});
        s.lifecycle.push_back({proto::AircraftCrashedEvent{long_id('c'), std::nullopt, long_text}});
        proto::ProjectileResolvedSignal verdict;
        verdict.aircraft_id = long_id('v');
        s.combat.push_back({verdict});
        s.combat.push_back({proto::WeaponFiredSignal{long_id('w'), {}}});
        s.combat.push_back({proto::KillConfirmedEvent{long_id('k'), std::nullopt, long_id('l'), std::nullopt}});
        s.combat.push_back({proto::AssistCreditedEvent{long_id('m'), std::nullopt, long_id('n'), std::nullopt}});
        proto::StructuralStrikeEvent strike;
        strike.aircraft_id = "b2";
        strike.sections.assign(long_text.size() / sizeof(proto::StructuralSection), proto::StructuralSection{});
        s.combat.push_back({strike});
        u.events.push_back({damage(long_id('o'), long_id('t'), 5)});
        u.events.push_back({proto::SessionResetEvent{"s1", long_text}});

        largest = 0;
        watching = true;
        state.apply_tick(std::move(u), true);
        watching = false;
        EXPECT_LT(largest.load(), std::size_t{64} << 10) << "a block of " << largest.load() << " bytes";
        EXPECT_EQ(state.notice.size(), kMaxShownTextBytes);
    }
}

}  // namespace
}  // namespace zorv_client::state
