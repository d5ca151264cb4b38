// The mixer's cost: one audio callback mixing 32 voices into 1,024 frames,
// as a share of the callback period (1,024 / 44,100 s = 23.2 ms; goal: at
// most 1 %).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/console_reporter.hpp"
#include "bench/ratio_wording.hpp"
#include "zorv_client/audio/mixer.hpp"

namespace {

using namespace zorv_client::audio;

constexpr double kCallbackPeriodSeconds = 1024.0 / 44100.0;

// Engine-like loops (long enough for the 12 ms crossfade) at many rates,
// half of them gliding between two targets so the ramps stay busy.
void BM_Mix32Voices(benchmark::State& state) {
    std::map<std::string, std::vector<float>> samples;
    for (int s = 0; s < 4; ++s) {
        std::vector<float> loop(26460);
        for (std::size_t i = 0; i < loop.size(); ++i)
            loop[i] = static_cast<float>((i * (s + 3)) % 200) / 400.0f - 0.25f;
        samples["loop" + std::to_string(s)] = std::move(loop);
    }
    SampleTable table(std::move(samples));
    // The keys are read before the next line moves the table into the mixer.
    auto [sender, receiver] = make_command_channel(table.keys());
    MixerCallback mixer(std::move(receiver), std::move(table), 44100);
    for (int v = 0; v < 32; ++v) {
        // Voices 0 to 15 share one channel, so a single command retargets them all; voices 16 to
        // 31 have a channel each, their second target running from 0.6 to 1.35 in steps of 0.05.
        const VoiceChannel channel = v < 16 ? own_engine_channel : remote_engine_channel(static_cast<std::uint8_t>(v));
        sender.send(StartLoop{"loop" + std::to_string(v % 4), 0.02f, 0.0f, 0.0f, channel});
        if (v >= 16) sender.send(SetChannelTargets{0.03f, 0.6f + 0.05f * static_cast<float>(v - 16), channel});
    }
    std::vector<float> buffer(1024);
    bool up = false;
    for (auto _ : state) {
        // The targets swap on each pass, because with fixed ones the ramps would settle and stop
        // gliding.
        up = !up;
        sender.send(SetChannelTargets{up ? 0.03f : 0.01f, up ? 2.0f : 0.7f, own_engine_channel});
        mixer.callback(buffer);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // A lost voice would make the mix look cheaper than 32 voices cost, so any other count fails
    // the run.
    if (mixer.core().voices().size() != 32) state.SkipWithError("voices were lost");
}
BENCHMARK(BM_Mix32Voices);

class AudioFigures final : public zorv_bench::FigureReporter {
public:
    using FigureReporter::FigureReporter;

protected:
    void print_figures(const Run& run) override {
        // One iteration is one callback, so its time compares directly with the period: 0.1 ms
        // would be about 0.43 %.
        const double seconds = seconds_per_iteration(run);
        std::puts(zorv_bench::share_line("audio_mix 32 voices, 1024 frames", zorv_bench::Unit::seconds, seconds,
                                         "the callback period", kCallbackPeriodSeconds, 1)
                      .c_str());
    }
};

}  // namespace

int main(int argc, char** argv) { return zorv_bench::run_with_console_reporter<AudioFigures>(argc, argv); }
