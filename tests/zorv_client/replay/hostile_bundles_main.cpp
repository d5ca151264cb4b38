// Writes one of the hostile replay bundles of hostile_bundles.hpp into a
// folder, for trying it on the client by hand:
//   hostile_replay_bundles events-pile <folder> [aircraft=4096] [events=20000]
//   hostile_replay_bundles index-pile <folder> [frames=200000] [entries=700000] (half under a sanitizer)
//   hostile_replay_bundles chunk-spellings <folder> [spellings=65536] [padding=16777216]
// and prints the manifest's path.
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "hostile_bundles.hpp"

namespace {

std::size_t count_at(int argc, char** argv, int at, std::size_t fallback) {
    return argc > at ? std::strtoull(argv[at], nullptr, 10) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zorv_client::replay::testing;
    if (argc < 3) {
        std::cerr << "usage: hostile_replay_bundles events-pile|index-pile|chunk-spellings <folder> [counts]\n";
        return 2;
    }
    const std::string_view kind = argv[1];
    const fs::path folder = argv[2];
    fs::create_directories(folder);
    fs::path manifest;
    if (kind == "events-pile") {
        manifest = write_events_pile(folder, count_at(argc, argv, 3, 4096), count_at(argc, argv, 4, 20'000));
    } else if (kind == "index-pile") {
        manifest = write_index_pile(folder, count_at(argc, argv, 3, index_pile_frames), count_at(argc, argv, 4, index_pile_entries));
    } else if (kind == "chunk-spellings") {
        manifest = write_chunk_spellings(folder, count_at(argc, argv, 3, chunk_spellings_count),
                                         count_at(argc, argv, 4, chunk_spellings_padding));
    } else {
        std::cerr << "hostile_replay_bundles: unknown kind " << kind << "\n";
        return 2;
    }
    std::cout << manifest.string() << "\n";
    return 0;
}
