/*
 * Carries sound commands between two threads through a ring of fixed size. The sender flattens a
 * command into a record, writes it to the next slot and then advances the write counter; the
 * receiver reads up to that counter and then advances its own. The counters are not reduced to
 * slot numbers, the mask does that on access, so their difference is the number of commands
 * waiting.
 */
#include "zorv_client/audio/command_queue.hpp"

#include <algorithm>
#include <bit>

namespace zorv_client::audio {

// Neither end may ever wait on a lock hidden inside an atomic.
static_assert(std::atomic<std::size_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

namespace {

std::uint32_t sample_index(const std::string& key, const SampleKeys& keys) {
    return keys.index_of(key).value_or(MixerCommand::no_sample);
}

}  // namespace

MixerCommand resolve_command(const AudioCommand& command, const SampleKeys& keys) {
    MixerCommand out;
    // The number is the position in AudioCommand, so reordering its alternatives changes what op
    // means. Fields a command lacks keep their defaults.
    out.op = static_cast<std::uint8_t>(command.index());
    struct Visitor {
        MixerCommand& out;
        const SampleKeys& keys;
        void operator()(const SetPaused& c) const { out.paused = c.paused; }
        void operator()(const PlayOneShot& c) const {
            out.sample = sample_index(c.key, keys);
            out.gain = c.gain;
        }
        void operator()(const PlayOnChannelReplacing& c) const {
            out.sample = sample_index(c.key, keys);
            out.gain = c.gain;
            out.channel = c.channel;
        }
        void operator()(const PlayOnChannelIfIdle& c) const {
            out.sample = sample_index(c.key, keys);
            out.gain = c.gain;
            out.channel = c.channel;
        }
        void operator()(const StartLoop& c) const {
            out.sample = sample_index(c.key, keys);
            out.gain = c.gain;
            out.delay = c.delay;
            out.fade_in = c.fade_in;
            out.channel = c.channel;
        }
        void operator()(const FadeOutChannel& c) const {
            out.seconds = c.seconds;
            out.channel = c.channel;
        }
        void operator()(const StopChannel& c) const { out.channel = c.channel; }
        void operator()(const SetChannelTargets& c) const {
            out.gain = c.gain;
            out.rate = c.rate;
            out.channel = c.channel;
        }
    };
    std::visit(Visitor{out, keys}, command);
    return out;
}

// The mask works only for a power of two: 1000 becomes 1024 slots with mask 1023, and 0 becomes
// one slot. The mask is taken from slots.size(), so slots must stay declared before it.
detail::CommandRing::CommandRing(std::size_t capacity)
    : slots(std::bit_ceil(std::max<std::size_t>(capacity, 1))), mask(slots.size() - 1) {}

bool AudioCommandSender::send(const AudioCommand& command) {
    detail::CommandRing& ring = *ring_;
    if (!ring.receiver_open.load(std::memory_order_relaxed)) return false;
    const std::size_t at = ring.write.load(std::memory_order_relaxed);
    // The acquire pairs with the release at the end of drain, so a slot is reused only after apply
    // has finished with it. With 1024 slots, write at 1030 and read at 6 mean full.
    if (at - ring.read.load(std::memory_order_acquire) >= ring.slots.size()) return false;
    ring.slots[at & ring.mask] = resolve_command(command, keys_);
    // The release must follow the slot write, or the receiver could see the new count before the
    // command itself.
    ring.write.store(at + 1, std::memory_order_release);
    return true;
}

MixerCommandReceiver::~MixerCommandReceiver() {
    // A moved-from receiver has no ring and must not close the one its successor now holds.
    if (ring_) ring_->receiver_open.store(false, std::memory_order_relaxed);
}

std::pair<AudioCommandSender, MixerCommandReceiver> make_command_channel(SampleKeys keys, std::size_t capacity) {
    auto ring = std::make_shared<detail::CommandRing>(capacity);
    return {AudioCommandSender(ring, std::move(keys)), MixerCommandReceiver(ring)};
}

}  // namespace zorv_client::audio
