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
    const double samples = std::round(std::max(static_cast<double>(finite_or_zero(seconds)), 0.0) * sample_rate);
    if (samples >= 0x1p64) return UINT64_MAX;
    return static_cast<std::uint64_t>(samples);
}

float approach(float value, float target, float step) {
    if (std::abs(target - value) <= step) return target;
    return target > value ? value + step : value - step;
}

// Linear interpolation between s[i] and s[next] at fraction p - i.
float interpolate(std::span<const float> s, std::uint64_t i, std::uint64_t next, double p) {
    return s[i] + (s[next] - s[i]) * static_cast<float>(p - static_cast<double>(i));
}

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

Voice make_voice(std::uint32_t sample, float gain, std::optional<VoiceChannel> channel, bool looping) {
    Voice v;
    v.sample = sample;
    v.gain = v.target_gain = gain;
    v.channel = channel;
    v.looping = looping;
    return v;
}

MixerCore::MixerCore(SampleTable table, std::uint32_t sample_rate)
    : table_(std::move(table)),
      sample_rate_(sample_rate),
      crossfade_(static_cast<std::uint64_t>(std::round(static_cast<double>(sample_rate) * 0.012))) {
    const float r = sample_rate < 2 ? 1.0f : static_cast<float>(sample_rate);
    gain_step_ = 1.0f / r;
    rate_step_ = 0.9f / r;
}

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
    if (voice.sample >= table_.size()) return;
    if (count_ >= max_voices) {
        auto* begin = voices_.data();
        auto* end = begin + count_;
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
            remove_if([&](const Voice& v) { return v.on(c.channel); });
            push_voice(make_voice(c.sample, gain, c.channel, false));
            break;
        case op_play_if_idle:
            if (!busy(c.channel)) push_voice(make_voice(c.sample, gain, c.channel, false));
            break;
        case op_start_loop: {
            if (c.channel.kind == VoiceChannelKind::RemoteEngine)
                remove_if([&](const Voice& v) { return v.looping && v.on(c.channel); });
            Voice v = make_voice(c.sample, gain, c.channel, true);
            v.delay_samples = seconds_to_samples(c.delay, sample_rate_);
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
                    v.fading = true;
                    v.fade_out = v.fade_out_total = length;
                }
                v.target_rate = 0.3f;  // a fading engine glides down in pitch
            }
            break;
        }
        case op_stop:
            remove_if([&](const Voice& v) { return v.on(c.channel); });
            break;
        case op_set_targets: {
            const float target_gain = std::max(gain, 0.0f);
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

bool MixerCore::render_voice(Voice& v, std::span<float> out) const {
    const std::span<const float> s = table_.samples(v.sample);
    const std::uint64_t length = s.size();
    if (length == 0) return false;
    const std::uint64_t x = v.looping && 2 * crossfade_ < length ? crossfade_ : 0;
    const double end = static_cast<double>(length - x);
    const double crossfade = static_cast<double>(x);

    for (float& sample_out : out) {
        if (v.fading && v.fade_out == 0) return false;
        if (v.delay_samples > 0) {
            --v.delay_samples;
            continue;
        }
        double p = v.position;
        if (p >= end) {
            if (!v.looping) return false;
            p = std::fmod(p, end);
            v.position = p;
        }

        float value;
        if (x > 0) {
            const std::uint64_t i = std::min(static_cast<std::uint64_t>(p), length - 1);
            value = interpolate(s, i, std::min(i + 1, length - 1), p);
            if (p < crossfade) {
                // Blend the loop's start with the tail it follows.
                const double q = p + end;
                const std::uint64_t j = std::min(static_cast<std::uint64_t>(q), length - 1);
                const float tail = interpolate(s, j, std::min(j + 1, length - 1), q);
                const float w = static_cast<float>(p / crossfade);
                value = value * w + tail * (1.0f - w);
            }
        } else {
            const std::uint64_t i = static_cast<std::uint64_t>(p);
            const std::uint64_t next = i + 1 < length ? i + 1 : (v.looping ? 0 : i);
            value = interpolate(s, i, next, p);
        }

        const float fade_in = v.fade_in_total == 0 || v.fade_in_remaining == 0
                                  ? 1.0f
                                  : static_cast<float>(v.fade_in_total - v.fade_in_remaining) /
                                        static_cast<float>(v.fade_in_total);
        const float fade_out = !v.fading ? 1.0f
                               : v.fade_out_total == 0
                                   ? 0.0f
                                   : static_cast<float>(v.fade_out) / static_cast<float>(v.fade_out_total);
        sample_out += value * v.gain * fade_in * fade_out;

        v.position = p + static_cast<double>(v.rate);
        if (v.fade_in_remaining > 0) --v.fade_in_remaining;
        if (v.fading && v.fade_out > 0) --v.fade_out;
        v.gain = approach(v.gain, v.target_gain, gain_step_);
        v.rate = approach(v.rate, v.target_rate, rate_step_);
    }
    return true;
}

void MixerCore::mix(std::span<float> out) {
    std::array<bool, max_voices> alive{};
    for (std::size_t i = 0; i < count_; ++i) alive[i] = render_voice(voices_[i], out);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i)
        if (alive[i]) voices_[kept++] = voices_[i];
    count_ = kept;
    for (float& sample : out) sample = std::clamp(sample, -1.0f, 1.0f);
}

MixerCallback::MixerCallback(MixerCommandReceiver receiver, SampleTable table, std::uint32_t sample_rate)
    : receiver_(std::move(receiver)), core_(std::move(table), sample_rate) {}

void MixerCallback::callback(std::span<float> buffer) {
    receiver_.drain([this](const MixerCommand& command) {
        if (command.op == op_set_paused) paused_ = command.paused;
        else core_.apply(command);
    });
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    if (paused_) return;
    core_.mix(buffer);
}

}  // namespace zorv_client::audio
