// The one link between the main thread and the audio callback: a bounded
// single-producer, single-consumer ring of commands. Neither side waits or
// takes a lock, and the callback side allocates nothing: sample keys are
// turned into table indices on the sending side.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "zorv_client/audio/audio_command.hpp"
#include "zorv_client/audio/sample_table.hpp"

namespace zorv_client::audio {

// An AudioCommand as the mixer takes it: the variant's index, its fields,
// and the key as an index into the sample table.
struct MixerCommand {
    static constexpr std::uint32_t no_sample = UINT32_MAX;  // the key is not in the table

    std::uint8_t op = 0;  // index of the AudioCommand alternative
    bool paused = false;
    VoiceChannel channel;
    std::uint32_t sample = no_sample;
    float gain = 0.0f;
    float rate = 0.0f;
    float delay = 0.0f;
    float fade_in = 0.0f;
    float seconds = 0.0f;
};

MixerCommand resolve_command(const AudioCommand& command, const SampleKeys& keys);

namespace detail {
struct CommandRing {
    explicit CommandRing(std::size_t capacity);
    std::vector<MixerCommand> slots;
    std::size_t mask;
    alignas(64) std::atomic<std::size_t> read{0};   // written by the receiver only
    alignas(64) std::atomic<std::size_t> write{0};  // written by the sender only
    std::atomic<bool> receiver_open{true};
};
}  // namespace detail

// The main thread's end. One sender per ring; it is not shared between
// threads.
class AudioCommandSender final : public AudioCommandSink {
public:
    AudioCommandSender(std::shared_ptr<detail::CommandRing> ring, SampleKeys keys)
        : ring_(std::move(ring)), keys_(std::move(keys)) {}

    // Queues the command. False when the ring is full or the callback side
    // is gone; the command is then dropped.
    bool send(const AudioCommand& command) override;

private:
    std::shared_ptr<detail::CommandRing> ring_;
    SampleKeys keys_;
};

// The audio callback's end.
class MixerCommandReceiver {
public:
    explicit MixerCommandReceiver(std::shared_ptr<detail::CommandRing> ring) : ring_(std::move(ring)) {}
    MixerCommandReceiver(MixerCommandReceiver&&) noexcept = default;
    MixerCommandReceiver& operator=(MixerCommandReceiver&&) = delete;
    ~MixerCommandReceiver();

    // Hands every command queued when the call began to `apply`, oldest
    // first, without waiting.
    template <class Apply>
    void drain(Apply&& apply) {
        detail::CommandRing& ring = *ring_;
        const std::size_t end = ring.write.load(std::memory_order_acquire);
        std::size_t at = ring.read.load(std::memory_order_relaxed);
        for (; at != end; ++at) apply(ring.slots[at & ring.mask]);
        ring.read.store(at, std::memory_order_release);
    }

private:
    std::shared_ptr<detail::CommandRing> ring_;
};

inline constexpr std::size_t default_command_capacity = 1024;

// `capacity` is rounded up to a power of two.
std::pair<AudioCommandSender, MixerCommandReceiver> make_command_channel(
    SampleKeys keys, std::size_t capacity = default_command_capacity);

}  // namespace zorv_client::audio
