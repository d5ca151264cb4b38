// Servers that send, from the spawn on, what the protocol allows at its
// worst (the test game server's hostile faults, hostile_frames.hpp there):
// frames up to the 16 MiB limit, back to back, of callsigns, feed lines,
// notices, chat lines and reject codes as long as a frame holds, or of
// hundreds of thousands of signals or events; and all of them at once
// beside a crowd of 4096 aircraft firing. Through the real executable,
// headless at 640x480, for twenty seconds from the moment the client has
// the fault's first frame whole: the client keeps drawing (no frame longer
// than half a second), keeps its memory and its standard error within
// their limits, and ends within a second of SIGTERM. The limits widen with
// the load beside the client over the watch (faulted_server_run.hpp).
// Run alone (it measures frames), on the window library's dummy drivers
// against the loopback test game server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faulted_server_run.hpp"
#include "support/camel_case_name.hpp"
#include "tools/test_game_server/hostile_frames.hpp"
#include "tools/test_game_server/options.hpp"

namespace zorv_client {
namespace {

using testing::Limits;

class HostileServerRun : public testing::FaultedServerRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(HostileServerRun, KeepsDrawingAndKeepsItsMemoryAndItsStandardErrorWithinTheirLimits) {
    const auto watched = watch(GetParam(), once_the_server_says());
    ASSERT_TRUE(watched);
    watched->print(GetParam());
    Limits::under(watched->load).expect_kept(*watched);
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
    return testing::camel_case_name(info.param);
}

// Every hostile fault of the test game server; under the sanitizers, whose
// client decodes a frame of the protocol's limit many times slower (barely
// a few in a watch) and so meets each kind of load only a few times anyway,
// the longest text and the fault that sends every kind in turn: the rest
// would add eight minutes to the sanitizers' lane.
std::vector<std::string> hostile_faults() {
    if (testing::kSanitized) return {"huge-callsign", std::string(test_game_server::all_at_once_fault)};
    std::vector<std::string> words;
    for (const test_game_server::Fault& fault : test_game_server::faults)
        if (!test_game_server::hostile_loads(fault.word).empty()) words.emplace_back(fault.word);
    return words;
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileServerRun, ::testing::ValuesIn(hostile_faults()), case_name);

}  // namespace
}  // namespace zorv_client
