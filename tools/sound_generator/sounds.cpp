#include "tools/sound_generator/sounds.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "tools/sound_generator/wav_writer.hpp"

namespace sound_generator {

namespace {

// Signals are int32 on the 16-bit scale (32767 is full level); gains and
// envelopes are Q16 (65536 is 1).
constexpr std::int64_t unity = 65536;

std::int32_t scale(std::int64_t value, std::int64_t gain_q16) { return static_cast<std::int32_t>(value * gain_q16 / unity); }

// Sine of a phase where 2^32 is one turn (Bhaskara's approximation per
// half turn, well under 1 % off).
std::int32_t sine(std::uint32_t phase) {
    constexpr std::int64_t half = 32768;
    const std::int64_t x = phase >> 16;
    const std::int64_t t = x & (half - 1);
    const std::int64_t product = t * (half - t);
    const std::int64_t value = 32767 * 16 * product / (5 * half * half - 4 * product);
    return static_cast<std::int32_t>(x >= half ? -value : value);
}

std::int32_t saw(std::uint32_t phase) { return static_cast<std::int32_t>(phase >> 16) - 32768; }

class Oscillator {
public:
    explicit Oscillator(std::uint32_t rate) : rate_(rate) {}
    // Advances by one sample at `millihertz` and returns the phase before.
    std::uint32_t step(std::int64_t millihertz) {
        const std::uint32_t before = phase_;
        phase_ += static_cast<std::uint32_t>((millihertz << 32) / (static_cast<std::int64_t>(rate_) * 1000));
        return before;
    }

private:
    std::uint32_t rate_;
    std::uint32_t phase_ = 0;
};

class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    std::int32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<std::int32_t>(state_ >> 16) - 32768;
    }

private:
    std::uint32_t state_;
};

// One-pole low-pass; `amount` (Q16) near 0 is dark, near 65536 open.
class LowPass {
public:
    explicit LowPass(std::int64_t amount) : amount_(amount) {}
    std::int32_t step(std::int32_t x) {
        y_ += (static_cast<std::int64_t>(x) - y_) * amount_ / unity;
        return static_cast<std::int32_t>(y_);
    }

private:
    std::int64_t amount_;
    std::int64_t y_ = 0;
};

// Exponential decay from full level with the given time constant; step()
// gives the level (Q16) and moves on one sample.
class Decay {
public:
    Decay(std::uint32_t rate, std::int64_t time_constant_ms)
        : factor_(q30 - q30 * 1000 / (static_cast<std::int64_t>(rate) * time_constant_ms)) {}
    std::int64_t step() {
        const std::int64_t now = level_ >> 14;
        level_ = level_ * factor_ >> 30;
        return now;
    }

private:
    static constexpr std::int64_t q30 = std::int64_t{1} << 30;
    std::int64_t factor_;
    std::int64_t level_ = q30;
};

// Linear ramp 0..1 (Q16) over `length` samples from `start`.
std::int64_t ramp(std::int64_t i, std::int64_t start, std::int64_t length) {
    if (i <= start) return 0;
    if (i >= start + length) return unity;
    return (i - start) * unity / length;
}

// Short fades at both ends so no sound starts or stops with a click.
std::int64_t edges(std::int64_t i, std::int64_t n, std::int64_t fade) {
    return std::min(ramp(i, 0, fade), ramp(n - 1 - i, 0, fade));
}

std::int16_t clip(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32767, 32767)); }

std::vector<std::int16_t> render(std::int64_t frames, const std::function<std::int64_t(std::int64_t)>& sample) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i) out[static_cast<std::size_t>(i)] = clip(sample(i));
    return out;
}

// ------------------------------------------------------------------ sounds

constexpr std::uint32_t low_rate = 22050;
constexpr std::uint32_t high_rate = 44100;

// A loop of 36 turns of its 60 Hz firing note: sawtooth through a low-pass,
// its octave, and filtered rumble, pulsed at the 30 Hz cylinder rhythm. The
// second of two passes is kept, so the filters are settled and the end
// meets the start.
std::vector<std::int16_t> engine_loop() {
    const std::int64_t n = low_rate * 6 / 10;
    Oscillator base(low_rate), octave(low_rate), pulse(low_rate);
    LowPass tone(9000), rumble(2500);
    Noise noise(0x1234567u);
    auto both = render(2 * n, [&](std::int64_t) {
        const std::int64_t body = tone.step(saw(base.step(60'000))) / 2 + sine(octave.step(120'000)) / 4 +
                                  rumble.step(noise.next()) / 3;
        const std::int64_t beat = (sine(pulse.step(30'000)) + 32767) / 2;  // 0..32767
        return body * (45'000 + beat * 20'000 / 32767) / unity;
    });
    return {both.begin() + n, both.end()};
}

// Starter whine rising, three coughs, then the engine catching and settling
// into its running note.
std::vector<std::int16_t> engine_start() {
    const std::int64_t n = low_rate * 14 / 10;
    Oscillator whine(low_rate), engine(low_rate);
    LowPass tone(7000), cough_tone(6000);
    Noise noise(0xBEEFu);
    return render(n, [&](std::int64_t i) {
        const std::int64_t t_ms = i * 1000 / low_rate;
        const std::int64_t whine_hz = 200'000 + std::min<std::int64_t>(t_ms, 600) * 1'200;
        const std::int64_t whine_level = ramp(i, 0, low_rate / 10) * (unity - ramp(i, low_rate * 6 / 10, low_rate * 4 / 10)) / unity;
        std::int64_t v = scale(sine(whine.step(whine_hz)), whine_level) / 4;
        for (std::int64_t cough_ms : {480, 680, 830}) {
            if (t_ms >= cough_ms && t_ms < cough_ms + 60)
                v += scale(cough_tone.step(noise.next()), unity - (t_ms - cough_ms) * unity / 60) * 3 / 4;
        }
        const std::int64_t engine_hz = 20'000 + std::min<std::int64_t>(std::max<std::int64_t>(t_ms - 800, 0), 400) * 100;
        v += scale(tone.step(saw(engine.step(engine_hz))), ramp(i, low_rate * 8 / 10, low_rate * 3 / 10)) / 2;
        return scale(v, edges(i, n, 200));
    });
}

// A sharp crack with a short low thump.
std::vector<std::int16_t> gun_fire() {
    const std::int64_t n = high_rate * 14 / 100;
    Noise noise(0xA5A5A5u);
    LowPass crack(30000);
    Oscillator thump(high_rate);
    Decay fast(high_rate, 18), slow(high_rate, 35);
    return render(n, [&](std::int64_t i) {
        const std::int64_t v = scale(crack.step(noise.next()), fast.step()) * 9 / 10 + scale(sine(thump.step(110'000)), slow.step()) / 2;
        return scale(v, edges(i, n, 40));
    });
}

// The hammer falling on an empty chamber.
std::vector<std::int16_t> gun_empty() {
    const std::int64_t n = high_rate * 5 / 100;
    Oscillator tick(high_rate), body(high_rate);
    Noise noise(0x77u);
    Decay fast(high_rate, 3), slow(high_rate, 10);
    return render(n, [&](std::int64_t i) {
        const std::int64_t v = scale(sine(tick.step(3'100'000)) + noise.next() / 3, fast.step()) / 2 +
                               scale(sine(body.step(820'000)), slow.step()) / 4;
        return scale(v, edges(i, n, 20));
    });
}

// A heavy thud and a ringing latch.
std::vector<std::int16_t> bomb_load() {
    const std::int64_t n = high_rate * 3 / 10;
    Oscillator thud(high_rate), ring_a(high_rate), ring_b(high_rate);
    Decay thud_decay(high_rate, 45), ring_decay(high_rate, 70);
    return render(n, [&](std::int64_t i) {
        const std::int64_t ring = ring_decay.step();
        const std::int64_t v = scale(sine(thud.step(70'000)), thud_decay.step()) * 7 / 10 +
                               scale(sine(ring_a.step(1'100'000)), ring) / 6 + scale(sine(ring_b.step(1'730'000)), ring) / 9;
        return scale(v, edges(i, n, 60));
    });
}

// The whistle of a falling bomb, sinking in pitch.
std::vector<std::int16_t> bomb_drop() {
    const std::int64_t n = low_rate * 16 / 10;
    Oscillator whistle(low_rate), wobble(low_rate);
    Noise noise(0xD00Du);
    LowPass air(4000);
    return render(n, [&](std::int64_t i) {
        const std::int64_t hz = 1'400'000 - i * 900'000 / n + sine(wobble.step(6'000)) / 4;
        const std::int64_t v = sine(whistle.step(hz)) * 2 / 5 + air.step(noise.next()) / 6;
        return scale(v, std::min(ramp(i, 0, low_rate / 5), edges(i, n, 400)));
    });
}

// A dark roar that dies away; left and right differ.
std::vector<std::int16_t> explosion(std::int64_t n, std::uint32_t seed, std::int64_t time_constant_ms) {
    Noise left_noise(seed), right_noise(seed * 7 + 1);
    LowPass left(2600), right(2600), left_body(700), right_body(700);
    Oscillator rumble(low_rate);
    Decay decay(low_rate, time_constant_ms);
    std::vector<std::int16_t> out;
    out.reserve(static_cast<std::size_t>(2 * n));
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t level = scale(decay.step(), edges(i, n, 300));
        const std::int64_t low = sine(rumble.step(42'000)) / 3;
        const std::int64_t l = left.step(left_noise.next()) * 2 + left_body.step(left_noise.next()) * 3 + low;
        const std::int64_t r = right.step(right_noise.next()) * 2 + right_body.step(right_noise.next()) * 3 + low;
        out.push_back(clip(scale(l, level)));
        out.push_back(clip(scale(r, level)));
    }
    return out;
}

// Metal giving way: a run of decaying crunches over a thud.
std::vector<std::int16_t> collision_heavy() {
    const std::int64_t n = high_rate / 2;
    Noise noise(0xC0FFEEu);
    LowPass crunch(12000);
    Oscillator thud(high_rate);
    Decay thud_decay(high_rate, 90);
    return render(n, [&](std::int64_t i) {
        const std::int64_t burst = i % (high_rate / 16);  // a new crunch every 62.5 ms
        const std::int64_t burst_level = unity - std::min<std::int64_t>(burst * unity / (high_rate / 25), unity);
        const std::int64_t fading = unity - i * unity / n;
        const std::int64_t v = scale(crunch.step(noise.next()), burst_level * fading / unity) * 3 / 4 +
                               scale(sine(thud.step(90'000)), thud_decay.step()) / 2;
        return scale(v, edges(i, n, 40));
    });
}

// A bullet striking the airframe: a click of noise and a short metallic ring.
std::vector<std::int16_t> impact(std::int64_t millihertz, std::uint32_t seed) {
    const std::int64_t n = high_rate * 16 / 100;
    Noise noise(seed);
    Oscillator ring(high_rate), overtone(high_rate);
    Decay click(high_rate, 4), ring_decay(high_rate, 40);
    return render(n, [&](std::int64_t i) {
        const std::int64_t level = ring_decay.step();
        const std::int64_t v = scale(noise.next(), click.step()) * 2 / 3 + scale(sine(ring.step(millihertz)), level) / 3 +
                               scale(sine(overtone.step(millihertz * 27 / 10)), level) / 7;
        return scale(v, edges(i, n, 30));
    });
}

// The squeal of a tyre touching down: a falling chirp with a fast flutter.
std::vector<std::int16_t> wheel_squeak() {
    const std::int64_t n = high_rate / 4;
    Oscillator chirp(high_rate), flutter(high_rate);
    return render(n, [&](std::int64_t i) {
        const std::int64_t hz = 1'600'000 - i * 400'000 / n;
        const std::int64_t shake = (sine(flutter.step(38'000)) + 32767) / 2;
        const std::int64_t v = scale(sine(chirp.step(hz)), 26'000 + shake * 30'000 / 32767) * 2 / 3;
        return scale(v, std::min(ramp(i, 0, high_rate / 50), ramp(n - 1 - i, 0, high_rate / 8)));
    });
}

GeneratedSound mono(const std::string& name, std::uint32_t rate, const std::vector<std::int16_t>& samples) {
    return {"audio/" + name, name + ".wav", encode_pcm16_wav(rate, 1, samples)};
}

}  // namespace

std::vector<GeneratedSound> generate_sounds() {
    return {
        mono("bomb_drop", low_rate, bomb_drop()),
        {"audio/bomb_explosion", "bomb_explosion.wav", encode_pcm16_wav(low_rate, 2, explosion(low_rate * 3 / 2, 0xB00Au, 380))},
        mono("bomb_load_clunk", high_rate, bomb_load()),
        mono("collision_heavy_main", high_rate, collision_heavy()),
        {"audio/crash_fatal_primary", "crash_fatal_primary.wav",
         encode_pcm16_wav(low_rate, 2, explosion(low_rate * 18 / 10, 0xDEADu, 600))},
        mono("engine_loop_primary", low_rate, engine_loop()),
        mono("engine_start_followthrough", low_rate, engine_start()),
        mono("gun_fire_empty", high_rate, gun_empty()),
        mono("gun_fire_primary", high_rate, gun_fire()),
        mono("impact_variant_a", high_rate, impact(900'000, 0x1111u)),
        mono("impact_variant_b", high_rate, impact(1'150'000, 0x2222u)),
        mono("impact_variant_c", high_rate, impact(1'420'000, 0x3333u)),
        mono("wheel_squeak", high_rate, wheel_squeak()),
    };
}

}  // namespace sound_generator
