/*
 * Turns queued commands into voices and renders them into the output buffer. For each buffer the
 * callback drains the commands, zeroes the buffer and, unless paused, has the core add up the
 * voices, close the gaps left by ended ones and clamp the sum. Live voices fill the first count_
 * slots of a fixed array, oldest first, and adding, removing and mixing all keep that order.
 * Commands change a playing voice's gain and rate only through targets, which rendering approaches
 * sample by sample.
 */
#include "zorv_client/audio/mixer.hpp"

#include <algorithm>
#include <cmath>

namespace zorv_client::audio {

namespace {

// Gains, rates and times arrive from the main thread; anything that is not
// a finite number counts as zero so that no voice can reach an undefined
// position.
float finite_or_zero(float value) { return std::isfinite(value) ? value : 0.0f; }

// max(seconds, 0) * rate, rounded half away from zero.
std::uint64_t seconds_to_samples(float seconds, std::uint32_t sample_rate) {
    // For example 0.5 s at 44100 gives 22050 samples, while a negative or NaN time gives 0.
    const double samples = std::round(std::max(static_cast<double>(finite_or_zero(seconds)), 0.0) * sample_rate);
    // Converting a double of 2^64 or more to the integer type would be undefined, so such times
    // saturate.
    if (samples >= 0x1p64) return UINT64_MAX;
    return static_cast<std::uint64_t>(samples);
}

// Lands exactly on the target once it is within one step; otherwise the value would swing around
// it and never compare equal in render_voice.
float approach(float value, float target, float step) {
    if (std::abs(target - value) <= step) return target;
    return target > value ? value + step : value - step;
}

// Linear interpolation between s[i] and s[next] at fraction p - i.
float interpolate(std::span<const float> s, std::uint64_t i, std::uint64_t next, double p) {
    return s[i] + (s[next] - s[i]) * static_cast<float>(p - static_cast<double>(i));
}

// These numbers are compared with MixerCommand::op, so they must agree with what the sending side
// writes. MixerCallback handles op_set_paused itself; in apply it would fall to the default and do
// nothing.
enum Op : std::uint8_t {
    op_set_paused = 0,
    op_play_one_shot,
    op_play_replacing,
    op_play_if_idle,
    op_start_loop,
    op_fade_out,
    op_stop,
    op_set_targets,
};

}  // namespace

// Gain and target start equal, so a new voice does not glide until a command changes its targets.
Voice make_voice(std::uint32_t sample, float gain, std::optional<VoiceChannel> channel, bool looping) {
    Voice v;
    v.sample = sample;
    v.gain = v.target_gain = gain;
    v.channel = channel;
    v.looping = looping;
    return v;
}

// At 44100 the crossfade is 529.2 samples, rounded to 529.
MixerCore::MixerCore(SampleTable table, std::uint32_t sample_rate)
    : table_(std::move(table)),
      sample_rate_(sample_rate),
      crossfade_(static_cast<std::uint64_t>(std::round(static_cast<double>(sample_rate) * 0.012))) {
    // Keeps the steps finite for a rate of 0. At 44100 a gain change from 0 to 1 takes about 44100
    // samples, which is one second.
    const float r = sample_rate < 2 ? 1.0f : static_cast<float>(sample_rate);
    gain_step_ = 1.0f / r;
    rate_step_ = 0.9f / r;
}

// Survivors keep their order. Slots past the new count_ hold leftovers that must not be read as
// voices.
template <class Predicate>
void MixerCore::remove_if(Predicate predicate) {
    auto end = std::remove_if(voices_.begin(), voices_.begin() + static_cast<std::ptrdiff_t>(count_), predicate);
    count_ = static_cast<std::size_t>(end - voices_.begin());
}

bool MixerCore::busy(const VoiceChannel& channel) const {
    return std::any_of(voices_.begin(), voices_.begin() + static_cast<std::ptrdiff_t>(count_),
                       [&](const Voice& v) { return v.on(channel); });
}

void MixerCore::push_voice(const Voice& voice) {
    // This check is what lets render_voice index the table without one of its own.
    if (voice.sample >= table_.size()) return;
    if (count_ >= max_voices) {
        auto* begin = voices_.data();
        auto* end = begin + count_;
        // With 32 voices where slots 0 and 1 loop and slot 2 does not, slot 2 is dropped, slots 3
        // to 31 move down by one and the new voice goes into slot 31.
        auto* victim = std::find_if(begin, end, [](const Voice& v) { return !v.looping; });
        if (victim == end) victim = begin;
        std::move(victim + 1, end, victim);
        --count_;
    }
    voices_[count_++] = voice;
}

void MixerCore::apply(const MixerCommand& c) {
    const float gain = finite_or_zero(c.gain);
    switch (c.op) {
        case op_play_one_shot:
            push_voice(make_voice(c.sample, gain, std::nullopt, false));
            break;
        case op_play_replacing:
            // Removing first frees the slot before push_voice looks at the cap. The old sound ends
            // even when the new sample is not in the table.
            remove_if([&](const Voice& v) { return v.on(c.channel); });
            push_voice(make_voice(c.sample, gain, c.channel, false));
            break;
        case op_play_if_idle:
            // A voice that is still delayed or fading out also counts as busy.
            if (!busy(c.channel)) push_voice(make_voice(c.sample, gain, c.channel, false));
            break;
        case op_start_loop: {
            // Only remote engine channels drop their earlier loop here. On other channels it
            // stays, so an old loop can fade out while the new one fades in.
            if (c.channel.kind == VoiceChannelKind::RemoteEngine)
                remove_if([&](const Voice& v) { return v.looping && v.on(c.channel); });
            Voice v = make_voice(c.sample, gain, c.channel, true);
            v.delay_samples = seconds_to_samples(c.delay, sample_rate_);
            // The fade-in starts counting once the delay has run out, because rendering leaves it
            // alone while the voice waits.
            v.fade_in_total = v.fade_in_remaining = seconds_to_samples(c.fade_in, sample_rate_);
            push_voice(v);
            break;
        }
        case op_fade_out: {
            const std::uint64_t length = seconds_to_samples(c.seconds, sample_rate_);
            for (std::size_t i = 0; i < count_; ++i) {
                Voice& v = voices_[i];
                if (!v.on(c.channel)) continue;
                if (v.delay_samples > 0) {
                    // Not yet audible: it ends at once.
                    v.fading = true;
                    v.fade_out = v.fade_out_total = 0;
                } else if (!v.fading) {
                    // A voice already fading keeps its remaining length, so repeating the command
                    // does not restart the fade.
                    v.fading = true;
                    v.fade_out = v.fade_out_total = length;
                }
                // At 0.9 per second, going from rate 1.0 to 0.3 takes about 0.78 s; a shorter fade
                // ends before the glide does.
                v.target_rate = 0.3f;  // a fading engine glides down in pitch
            }
            break;
        }
        case op_stop:
            remove_if([&](const Voice& v) { return v.on(c.channel); });
            break;
        case op_set_targets: {
            const float target_gain = std::max(gain, 0.0f);
            // A negative rate would carry the read position below zero, where the sample index is
            // no longer valid.
            const float target_rate = std::max(finite_or_zero(c.rate), 0.0f);
            for (std::size_t i = 0; i < count_; ++i) {
                Voice& v = voices_[i];
                if (!v.looping || !v.on(c.channel)) continue;
                v.target_gain = target_gain;
                v.target_rate = target_rate;
            }
            break;
        }
        default:
            break;
    }
}

bool MixerCore::render_voice(Voice& voice, std::span<float> out) const {
    const std::span<const float> s = table_.samples(voice.sample);
    const std::uint64_t length = s.size();
    if (length == 0) return false;
    // A loop too short for two crossfades wraps without blending. With 44100 samples and a
    // crossfade of 529 the position runs from 0 up to 43571, and the last 529 samples are heard
    // only mixed under the loop's start.
    const std::uint64_t x = voice.looping && 2 * crossfade_ < length ? crossfade_ : 0;
    const double end = static_cast<double>(length - x);
    const double crossfade = static_cast<double>(x);
    // Positions are below 2^63, so the signed conversion (the fast one) is exact.
    const auto index = [](double p) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(p)); };

    // Worked on a local copy: the output's floats could otherwise alias the
    // voice's, and every store would reload them.
    Voice v = voice;
    bool alive = true;
    for (std::size_t n = 0; n < out.size(); ++n) {
        // Tested before the delay, so a waiting voice that was told to fade out ends here without
        // sounding.
        if (v.fading && v.fade_out == 0) {
            alive = false;
            break;
        }
        if (v.delay_samples > 0) {
            // Nothing moves while the voice waits; a waiting voice never fades.
            const std::uint64_t wait = std::min<std::uint64_t>(v.delay_samples, out.size() - n);
            v.delay_samples -= wait;
            // The loop's own increment adds the last step: a delay of 100 at n = 0 sets n to 99,
            // and rendering resumes at 100.
            n += wait - 1;
            continue;
        }
        double p = v.position;
        if (p >= end) {
            if (!v.looping) {
                alive = false;
                break;
            }
            // The remainder keeps the fraction, so 43571.5 with an end of 43571 continues at 0.5,
            // and it also copes with a step longer than the loop.
            p = std::fmod(p, end);
        }

        float value;
        if (x > 0) {
            const std::uint64_t i = std::min(index(p), length - 1);
            value = interpolate(s, i, std::min(i + 1, length - 1), p);
            // At p = 0 only the tail at position end is heard, which is where the previous pass
            // stopped, so the wrap has no jump. The weight then shifts to the start until p
            // reaches the crossfade length.
            if (p < crossfade) {
                // Blend the loop's start with the tail it follows.
                const double q = p + end;
                const std::uint64_t j = std::min(index(q), length - 1);
                const float tail = interpolate(s, j, std::min(j + 1, length - 1), q);
                const float w = static_cast<float>(p / crossfade);
                value = value * w + tail * (1.0f - w);
            }
        } else {
            const std::uint64_t i = index(p);
            // Past the last stored sample a loop interpolates towards its first one, while a
            // one-shot holds its last value.
            const std::uint64_t next = i + 1 < length ? i + 1 : (v.looping ? 0 : i);
            value = interpolate(s, i, next, p);
        }

        // value * gain * fade-in * fade-out; a factor of 1 is skipped.
        float y = value * v.gain;
        if (v.fade_in_remaining != 0) {  // and so the total is not 0 either
            // A total of 4 gives the factors 0, 0.25, 0.5 and 0.75, then full level.
            y *= static_cast<float>(v.fade_in_total - v.fade_in_remaining) / static_cast<float>(v.fade_in_total);
            --v.fade_in_remaining;
        }
        if (v.fading) {
            // A total of 4 gives 1, 0.75, 0.5 and 0.25; the check at the top of the loop then ends
            // the voice.
            y *= v.fade_out_total == 0 ? 0.0f : static_cast<float>(v.fade_out) / static_cast<float>(v.fade_out_total);
            --v.fade_out;  // above 0 here
        }
        out[n] += y;

        v.position = p + static_cast<double>(v.rate);
        if (v.gain != v.target_gain) v.gain = approach(v.gain, v.target_gain, gain_step_);
        if (v.rate != v.target_rate) v.rate = approach(v.rate, v.target_rate, rate_step_);
    }
    voice = v;
    return alive;
}

void MixerCore::mix(std::span<float> out) {
    std::array<bool, max_voices> alive{};
    for (std::size_t i = 0; i < count_; ++i) alive[i] = render_voice(voices_[i], out);
    std::size_t kept = 0;
    // Closing the gaps in order keeps the oldest voice first, which push_voice relies on when it
    // picks a voice to drop.
    for (std::size_t i = 0; i < count_; ++i)
        if (alive[i]) voices_[kept++] = voices_[i];
    count_ = kept;
    // Clamped only after all voices are summed: 0.8 + 0.8 - 0.7 comes out as 0.9, whereas clamping
    // along the way would give 0.3.
    for (float& sample : out) sample = std::clamp(sample, -1.0f, 1.0f);
}

MixerCallback::MixerCallback(MixerCommandReceiver receiver, SampleTable table, std::uint32_t sample_rate)
    : receiver_(std::move(receiver)), core_(std::move(table), sample_rate) {}

void MixerCallback::callback(std::span<float> buffer) {
    // Commands are drained during a pause too; otherwise the one that ends the pause would never
    // be read.
    receiver_.drain([this](const MixerCommand& command) {
        if (command.op == op_set_paused) paused_ = command.paused;
        else core_.apply(command);
    });
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    // Returning before the mix leaves positions, delays and fades where they were, and the zeroed
    // buffer plays as silence.
    if (paused_) return;
    core_.mix(buffer);
}

}  // namespace zorv_client::audio
