// An 8 MiB update frame whose payload comes before its tag (held back until
// the tag is read) against the same frame with the tag first. Prints, after
// the runs, the peak heap of one decode of each form against the payload's
// size, and how many times the tag-first time the held-back decode takes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/console_reporter.hpp"
#include "bench/ratio_wording.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace {

// Heap bytes in use and their peak since the last reset, counted by the
// replaced global allocation functions below.
std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

void note_allocation(std::size_t size) {
    std::size_t now = heap_in_use.fetch_add(size) + size;
    std::size_t peak = heap_peak.load();
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

// Each block carries its size in front, so the release can count it.
void* operator new(std::size_t size) {
    auto* block = static_cast<std::size_t*>(std::malloc(size + alignof(std::max_align_t)));
    if (!block) throw std::bad_alloc();
    *block = size;
    note_allocation(size);
    return reinterpret_cast<char*>(block) + alignof(std::max_align_t);
}
void operator delete(void* p) noexcept {
    if (!p) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - alignof(std::max_align_t));
    heap_in_use.fetch_sub(*block);
    std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace zorv_protocol;

constexpr std::size_t target_payload_bytes = 8u << 20;

std::string id(const char* prefix, std::size_t i) { return std::string(prefix) + "-" + std::to_string(1000 + i); }

SessionSnapshot make_snapshot() {
    SessionSnapshot s;
    s.session_id = "session-7f3a9c";
    s.tick = 123'456;
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    auto next = [&](std::int32_t span) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::int32_t>((state >> 33) % static_cast<std::uint64_t>(2 * span + 1)) - span;
    };
    std::string probe;
    for (std::size_t i = 0; probe.size() < target_payload_bytes; ++i) {
        s.members.push_back({id("player", i), 7'000'000 + i, "Pilot " + std::to_string(i), id("aircraft", i),
                             id("side", i % 2), id("field", i % 8)});
        AircraftSnapshot a;
        a.aircraft_id = id("aircraft", i);
        a.pilot_id = id("player", i);
        a.is_spawned = true;
        a.position = {next(40'000'000), next(40'000'000), 2'000'000 + next(2'000'000)};
        a.attitude = {next(90'000), next(180'000), next(180'000)};
        a.linear_velocity = {next(120'000), next(120'000), next(30'000)};
        a.angular_velocity = {next(40'000), next(90'000), next(20'000)};
        a.height_above_ground_mm = 50'000 + next(40'000);
        a.primary_fire_count = static_cast<std::uint32_t>(next(5000) + 5000);
        a.fuel_remaining_milli = next(50'000) + 50'000;
        a.applied_input_seq = static_cast<std::uint32_t>(next(1'000'000) + 1'000'000);
        s.aircraft.push_back(std::move(a));
        if (i % 256 == 0) {
            probe.clear();
            (void)json::write(s, probe);
        }
    }
    return s;
}

struct Forms {
    SessionSnapshot value;
    std::string payload;
    std::string tag_first;
    std::string held_back;
};

const Forms& forms() {
    static const Forms f = [] {
        Forms out;
        out.value = make_snapshot();
        if (!json::write(out.value, out.payload)) std::abort();
        out.tag_first = R"({"type":"snapshot","payload":)" + out.payload + "}";
        out.held_back = R"({"payload":)" + out.payload + R"(,"type":"snapshot"})";
        return out;
    }();
    return f;
}

// The snapshot as decoded holds what the client keeps of its lists, far
// fewer members and aircraft than it was written with: all were sent, and
// the kept ones are those the payload read alone keeps.
bool decodes_to_the_value(const std::string& text) {
    static const std::string kept = json::dump(*json::read_text<SessionSnapshot>(forms().payload));
    auto frame = json::read_text<UpdateDownlinkFrame>(text);
    const auto* snapshot = frame ? std::get_if<SessionSnapshot>(&frame->value) : nullptr;
    return snapshot && snapshot->members.sent() == forms().value.members.size() &&
           snapshot->aircraft.sent() == forms().value.aircraft.size() && json::dump(*snapshot) == kept;
}

void decode(benchmark::State& state, const std::string& text) {
    if (!decodes_to_the_value(text)) {
        state.SkipWithError("the frame does not decode to what the client keeps of the snapshot written");
        return;
    }
    for (auto _ : state) {
        auto frame = json::read_text<UpdateDownlinkFrame>(text);
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void TagFirst(benchmark::State& state) { decode(state, forms().tag_first); }
void HeldBack(benchmark::State& state) { decode(state, forms().held_back); }
BENCHMARK(TagFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(HeldBack)->Unit(benchmark::kMillisecond);

// Peak heap above what was in use before, over one decode.
std::size_t peak_heap_of_decode(const std::string& text) {
    std::size_t before = heap_in_use.load();
    heap_peak.store(before);
    {
        auto frame = json::read_text<UpdateDownlinkFrame>(text);
        benchmark::DoNotOptimize(frame);
    }
    return heap_peak.load() - before;
}

// Keeps the CPU time per iteration of each run: the machine may be shared,
// and the wall clock then measures the neighbours as well.
class CpuTimeReporter : public benchmark::ConsoleReporter {
public:
    explicit CpuTimeReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred) failed = true;
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                cpu_seconds[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpu_seconds;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    CpuTimeReporter reporter(zorv_bench::console_options(argc, argv));
    // The peaks are taken before the runs, and printed after them.
    const Forms& f = forms();
    const double payload = static_cast<double>(f.payload.size());
    const double tag_first_peak = static_cast<double>(peak_heap_of_decode(f.tag_first));
    const double held_back_peak = static_cast<double>(peak_heap_of_decode(f.held_back));
    double tree_peak = 0;
    {
        std::size_t before = heap_in_use.load();
        heap_peak.store(before);
        json::TextReader reader(f.payload);
        auto tree = reader.parse_value();
        benchmark::DoNotOptimize(tree);
        tree_peak = static_cast<double>(heap_peak.load() - before);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    using zorv_bench::Unit;
    std::puts(zorv_bench::size_line("the payload parsed into a value tree, peak heap", Unit::bytes, tree_peak,
                                    "the payload", payload)
                  .c_str());
    std::puts(zorv_bench::size_line("tag-first decode peak heap", Unit::bytes, tag_first_peak, "the payload", payload)
                  .c_str());
    std::puts(zorv_bench::size_line("held-back decode peak heap", Unit::bytes, held_back_peak,
                                    "the tag-first decode's peak heap", tag_first_peak)
                  .c_str());
    const auto cpu_seconds = [&](const char* name) {
        const auto found = reporter.cpu_seconds.find(name);
        return found == reporter.cpu_seconds.end() ? 0.0 : found->second;
    };
    std::puts(zorv_bench::time_line("held-back decode time (CPU)", Unit::seconds, cpu_seconds("HeldBack"),
                                    "the tag-first decode", cpu_seconds("TagFirst"))
                  .c_str());
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
