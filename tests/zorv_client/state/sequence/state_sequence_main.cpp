// state_sequence_player <sequence.jsonl>: replays a recorded sequence into a
// fresh client state (callsign PILOT, bundle "bundled:/b") and prints one
// JSON line of state per frame on standard output. The state's own
// diagnostic lines go to standard error, switched by the environment as in
// a run. Exit status 2 for a missing or malformed sequence.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "sequence_player.hpp"

int main(int argc, char** argv) {
    using namespace zorv_client::state;
    if (argc != 2) {
        std::cerr << "usage: state_sequence_player <sequence.jsonl>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "state_sequence_player: cannot read " << argv[1] << "\n";
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto steps = sequence::parse_sequence(text.str());
    if (!steps) {
        std::cerr << "state_sequence_player: " << argv[1] << ": " << steps.error() << "\n";
        return 2;
    }
    sequence::SequencePlayer player(ClientState("PILOT", "bundled", "/b"));
    for (auto& step : *steps) {
        if (auto line = player.step(std::move(step))) {
            std::cout << sequence::to_json_line(*line) << '\n' << std::flush;
        }
    }
    return 0;
}
