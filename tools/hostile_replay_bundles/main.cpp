// Writes one of the hostile replay bundles of hostile_bundles.hpp into a
// folder, for trying it on the client by hand:
//   hostile_replay_bundles events-pile <folder> [aircraft=4096] [events=20000]
//   hostile_replay_bundles big-world-events-pile <folder> [spawn-slots=261875] [events=200000]
//   hostile_replay_bundles big-world-timeline <folder> [spawn-slots=261875] [ticks=200000]
//   hostile_replay_bundles joins-over-big-world <folder> [sides=200000] [joins=48000]
//   hostile_replay_bundles roster-churn <folder> [members=150000] [crashes=15000] [despawns=15000] [kills=15000]
//   hostile_replay_bundles crowded-roster <folder> [aircraft=500] [members=100000]
//   hostile_replay_bundles projectile-verdicts <folder> [verdicts=29000] [deltas=1]
//   hostile_replay_bundles index-pile <folder> [frames=200000] [entries=700000]
//   hostile_replay_bundles chunk-spellings <folder> [spellings=65536] [padding=16777216]
//   hostile_replay_bundles nul-path <folder>
//   hostile_replay_bundles fire-storm <folder> [aircraft=1000] [ticks=600] [guns-only=0]
//   hostile_replay_bundles one-point <folder> [aircraft=4096] [volleys=100] [every=12] [bombs=0]
//   hostile_replay_bundles far-shooters <folder> [shooters=100] [crowd=3996] [volleys=180] [every=10]
//   hostile_replay_bundles burst-then-gap <folder> [shooters=10] [crowd=4086] [volleys=82] [gap=1192] [quiet=120]
//   hostile_replay_bundles fast-rounds <folder> [aircraft=4096] [speed-mm-s=20000000] [volleys=100] [every=12]
//   hostile_replay_bundles bombs-beside <folder> [aircraft=1000] [volleys=100] [every=12]
//   hostile_replay_bundles firing-crowd <folder> [aircraft=4096] [shooters=3500] [ticks=300]
//   hostile_replay_bundles formation-on-the-tail <folder> [behind=7] [deltas=100]
//   hostile_replay_bundles dogfight-on-the-tail <folder> [behind=7] [deltas=100]
//   hostile_replay_bundles full-session <folder> [aircraft=4096] [name-bytes=256] [deltas=24]
//   hostile_replay_bundles full-frame <folder> crashes|kills|resets|members [text-bytes=4194304]
// and prints the manifest's path.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <utility>
#include <string_view>

#include "tools/hostile_replay_bundles/hostile_bundles.hpp"

namespace {

// Counts are positional: argv[1] is the kind, argv[2] the folder, so the first count sits at index
// 3, and giving a later count means giving the ones before it. An index past the end yields the
// fallback. strtoull gets no end pointer, so text that doesn't start with a number counts as 0,
// not as the fallback, and "12abc" as 12.
std::size_t count_at(int argc, char** argv, int at, std::size_t fallback) {
    return argc > at ? std::strtoull(argv[at], nullptr, 10) : fallback;
}

// Reads an interval through count_at and raises 0 to 1 before narrowing: a typed 0 becomes 1, a
// missing argument 12 unless the caller passes another fallback.
std::uint32_t every_at(int argc, char** argv, int at, std::uint32_t fallback = 12) {
    return static_cast<std::uint32_t>(std::max<std::size_t>(count_at(argc, argv, at, fallback), 1));
}

}  // namespace

// Picks a writer by the first argument and checks its result once, after the whole chain. Exit
// codes: 2 for wrong usage, 1 when the folder or the bundle can't be written, 0 on success.
int main(int argc, char** argv) {
    using namespace hostile_replay_bundles;
    // The kinds are spelled here and again in the chain of comparisons below; a new kind needs
    // both.
    constexpr std::string_view usage =
        "usage: hostile_replay_bundles events-pile|big-world-events-pile|big-world-timeline|joins-over-big-world|"
        "roster-churn|crowded-roster|projectile-verdicts|index-pile|"
        "chunk-spellings|nul-path|fire-storm|one-point|far-shooters|burst-then-gap|fast-rounds|bombs-beside|"
        "firing-crowd|formation-on-the-tail|dogfight-on-the-tail|full-session|full-frame "
        "<folder> [counts]\n";
    // Must come before argv[1] and argv[2] are read.
    if (argc < 3) {
        std::cerr << usage;
        return 2;
    }
    const std::string_view kind = argv[1];
    const fs::path folder = argv[2];
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing, and a folder that
    // exists already is no error. It runs before the kind is looked at, so a misspelt kind still
    // leaves the folder behind.
    fs::create_directories(folder, ec);
    if (ec) {
        std::cerr << "hostile_replay_bundles: cannot create " << folder.string() << ": " << ec.message() << "\n";
        return 1;
    }
    // Each branch below either assigns a writer's result or returns 2, so the check after the
    // chain sees what a writer returned.
    Written manifest;
    if (kind == "events-pile") {
        manifest = write_events_pile(folder, count_at(argc, argv, 3, 4096), count_at(argc, argv, 4, 20'000));
    } else if (kind == "big-world-events-pile") {
        manifest = write_big_world_events_pile(folder, count_at(argc, argv, 3, kBigWorldSpawnSlots),
                                               count_at(argc, argv, 4, 200'000));
    } else if (kind == "big-world-timeline") {
        manifest = write_big_world_timeline(folder, count_at(argc, argv, 3, kBigWorldSpawnSlots),
                                            count_at(argc, argv, 4, 200'000));
    } else if (kind == "joins-over-big-world") {
        manifest = write_joins_over_big_world(folder, count_at(argc, argv, 3, kBigWorldSides),
                                              count_at(argc, argv, 4, kBigWorldJoins));
    } else if (kind == "roster-churn") {
        // The three signal counts start at index 4, in the order crashes, despawns, kills; index 3
        // holds the members and is read in the call below.
        const RosterChurn churn{count_at(argc, argv, 4, kChurnSignals), count_at(argc, argv, 5, kChurnSignals),
                                count_at(argc, argv, 6, kChurnSignals)};
        manifest = write_roster_churn(folder, count_at(argc, argv, 3, kChurnMembers), churn);
    } else if (kind == "crowded-roster") {
        manifest = write_crowded_roster(folder, count_at(argc, argv, 3, kCrowdedAircraft),
                                        count_at(argc, argv, 4, kCrowdedMembers));
    } else if (kind == "projectile-verdicts") {
        manifest = write_projectile_verdicts(folder, count_at(argc, argv, 3, kVerdicts), count_at(argc, argv, 4, 1));
    } else if (kind == "index-pile") {
        manifest = write_index_pile(folder, count_at(argc, argv, 3, kIndexPileFrames),
                                    count_at(argc, argv, 4, kIndexPileEntries));
    } else if (kind == "chunk-spellings") {
        manifest = write_chunk_spellings(folder, count_at(argc, argv, 3, kChunkSpellingsCount),
                                         count_at(argc, argv, 4, kChunkSpellingsPadding));
    } else if (kind == "nul-path") {
        manifest = write_nul_path_bundle(folder);
    } else if (kind == "fire-storm") {
        // The third value is a switch: a nonzero number turns it on, while a word such as "yes"
        // parses as 0 and leaves it off.
        manifest = write_fire_storm(folder, {count_at(argc, argv, 3, 1000), count_at(argc, argv, 4, 600),
                                             count_at(argc, argv, 5, 0) != 0});
    } else if (kind == "one-point") {
        // Read once because it is used twice, to build the fleet and as the number of shooters:
        // here every aircraft of the fleet fires.
        const std::size_t count = count_at(argc, argv, 3, 4096);
        const bool bombs = count_at(argc, argv, 6, 0) != 0;
        // Guns and bombs exclude each other: bombs=0 passes true, false and bombs=1 passes false,
        // true. The closing zeros are the gap and the quiet stretch, which burst-then-gap alone
        // sets.
        manifest = write_fleet_replay(folder, {fleet_at_one_point(count), count, !bombs, bombs,
                                               count_at(argc, argv, 4, 100), every_at(argc, argv, 5), 0, 0});
    } else if (kind == "far-shooters") {
        const std::size_t shooters = count_at(argc, argv, 3, 100);
        // The second field holds the shooters alone, without the crowd. The defaults, 100 and
        // 3996, add up to the 4096 aircraft of the other large fleets.
        manifest = write_fleet_replay(
            folder, {far_shooters_and_crowd(shooters, count_at(argc, argv, 4, 3996)), shooters, true, false,
                     count_at(argc, argv, 5, 180), every_at(argc, argv, 6, 10), 0, 0});
    } else if (kind == "burst-then-gap") {
        const std::size_t shooters = count_at(argc, argv, 3, 10);
        // The interval is fixed at 1 instead of being read, so index 6 holds the gap and index 7
        // the quiet stretch. The gap needs its cast because braces refuse a narrowing conversion.
        manifest = write_fleet_replay(
            folder, {far_shooters_and_crowd(shooters, count_at(argc, argv, 4, 4086)), shooters, true, false,
                     count_at(argc, argv, 5, 82), 1, static_cast<std::uint32_t>(count_at(argc, argv, 6, 1192)),
                     count_at(argc, argv, 7, 120)});
    } else if (kind == "fast-rounds") {
        const std::size_t count = count_at(argc, argv, 3, 4096);
        // The speed is in millimetres per second: the default 20'000'000 is 20 km/s. It is
        // narrowed to 32 signed bits, which hold up to 2'147'483'647.
        manifest = write_fleet_replay(
            folder, {fast_grid(count, static_cast<std::int32_t>(count_at(argc, argv, 4, 20'000'000))), count, true,
                     false, count_at(argc, argv, 5, 100), every_at(argc, argv, 6), 0, 0});
    } else if (kind == "bombs-beside") {
        const std::size_t count = count_at(argc, argv, 3, 1000);
        manifest = write_fleet_replay(folder, {block_beside_the_first(count), count, false, true,
                                               count_at(argc, argv, 4, 100), every_at(argc, argv, 5), 0, 0});
    } else if (kind == "firing-crowd") {
        manifest = write_firing_crowd(folder, {count_at(argc, argv, 3, 4096), count_at(argc, argv, 4, 3500),
                                               count_at(argc, argv, 5, 300)});
    } else if (kind == "formation-on-the-tail" || kind == "dogfight-on-the-tail") {
        // A copy, so changing behind leaves the shared constant as it was, and the copy's own
        // value serves as the fallback.
        TailPlacement placement = kind == "formation-on-the-tail" ? kFormationOnTheTail : kDogfightOnTheTail;
        placement.behind = count_at(argc, argv, 3, placement.behind);
        manifest = write_fleet_replay(folder, tail_replay(placement, count_at(argc, argv, 4, 100)));
    } else if (kind == "full-session") {
        // The defaults come from the struct itself: each field is passed as its own fallback and
        // keeps its value when the argument is missing.
        FullSession session;
        session.aircraft = count_at(argc, argv, 3, session.aircraft);
        session.name_bytes = count_at(argc, argv, 4, session.name_bytes);
        session.deltas = count_at(argc, argv, 5, session.deltas);
        manifest = write_full_session(folder, session);
    } else if (kind == "full-frame") {
        // A missing word becomes the empty text, which matches no row below and so ends in the
        // usage message.
        const std::string_view word = argc > 3 ? argv[3] : "";
        // A new load needs a row here and its word in the error message below.
        const std::pair<std::string_view, FullFrame> loads[] = {{"crashes", FullFrame::crashes},
                                                                {"kills", FullFrame::kills},
                                                                {"resets", FullFrame::resets},
                                                                {"members", FullFrame::members}};
        // The projection compares the word with the first half of each pair. Searching an array
        // gives a plain pointer, equal to std::end when nothing matched.
        const auto* found = std::ranges::find(loads, word, &std::pair<std::string_view, FullFrame>::first);
        if (found == std::end(loads)) {
            std::cerr << "hostile_replay_bundles: full-frame takes crashes, kills, resets or members\n" << usage;
            return 2;
        }
        manifest = write_full_frame(folder, found->second, count_at(argc, argv, 4, kMaxFrameTextBytes));
    } else {
        std::cerr << "hostile_replay_bundles: unknown kind " << kind << "\n" << usage;
        return 2;
    }
    // Errors go to stderr, so stdout carries nothing but the manifest's path and a script can
    // capture it.
    if (!manifest) {
        std::cerr << "hostile_replay_bundles: " << manifest.error() << "\n";
        return 1;
    }
    // Printed through string() because streaming a path directly would put quotes around it.
    std::cout << manifest->string() << "\n";
    return 0;
}
