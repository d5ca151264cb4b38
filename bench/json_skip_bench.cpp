// The reader's validating skip over a 1 MB document, against RapidJSON's
// SAX reader with a handler that does nothing, on the same bytes: how many
// times RapidJSON's time the skip takes, or how many times faster it is.
#include <benchmark/benchmark.h>
#include <rapidjson/reader.h>

#include <cstdio>
#include <string>

#include "bench/ratio_reporter.hpp"
#include "bench/ratio_wording.hpp"
#include "zorv_json/text_reader.hpp"

namespace {

// A deterministic document of about 1 MB shaped like server traffic:
// records with short keys, integers, texts (some escaped, some non-ASCII),
// nested arrays and booleans.
const std::string& document() {
    static const std::string doc = [] {
        std::string s = "[";
        std::uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) & 0xffff;
        };
        for (int i = 0; s.size() < 1'000'000; ++i) {
            if (i) s += ',';
            s += R"({"aircraft_id":"ac-)" + std::to_string(i) + R"(","pilot_id":"pilot )" + std::to_string(next()) +
                 R"(","position":{"x":)" + std::to_string(next() * 37) + R"(,"y":-)" + std::to_string(next()) +
                 R"(,"z":)" + std::to_string(next()) + R"(},"attitude":[)" + std::to_string(next()) + ",-" +
                 std::to_string(next()) + "," + std::to_string(next()) +
                 R"(],"callsign":"Ren\u00e9 \"Ace\" \u00c5sa","note":"caf)" "\xc3\xa9" R"( line\nnext","ok":true,"spawned":false,"fuel":)" +
                 std::to_string(next() * 1000) + R"(,"damage":null,"hits":[[1,2],[3,4],[]]})";
        }
        s += "]";
        return s;
    }();
    return doc;
}

void ZorvSkip(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        zorv_protocol::json::TextReader reader(doc);
        auto r = reader.skip_value();
        if (!r) state.SkipWithError("document did not skip");
        benchmark::DoNotOptimize(reader.offset());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(ZorvSkip);

void RapidJsonSaxNullHandler(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        rapidjson::Reader reader;
        rapidjson::BaseReaderHandler<> handler;
        rapidjson::StringStream stream(doc.c_str());
        auto result = reader.Parse(stream, handler);
        if (result.IsError()) state.SkipWithError("document did not parse");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(RapidJsonSaxNullHandler);

}  // namespace

int main(int argc, char** argv) {
    return zorv_bench::run_and_compare(
        argc, argv,
        {{"ZorvSkip", "RapidJsonSaxNullHandler", zorv_bench::timed_line("json_skip", "RapidJSON's SAX reader")}});
}
