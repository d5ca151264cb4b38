#include "zorv_client/view3d/frame/render_workers.hpp"

namespace zorv_client::view3d {

namespace {

// How long a thread polls before it sleeps: a few tens of microseconds,
// about the time between two jobs of one frame, far less than the frame.
constexpr int spins_before_sleep = 4000;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Waits until `value` no longer holds `old`: polls, then sleeps. Returns
// the new value.
template <typename T>
T wait_for_change(const std::atomic<T>& value, T old) {
    for (int i = 0; i < spins_before_sleep; ++i) {
        const T now = value.load(std::memory_order_acquire);
        if (now != old) return now;
        pause();
    }
    for (;;) {
        value.wait(old, std::memory_order_acquire);
        const T now = value.load(std::memory_order_acquire);
        if (now != old) return now;
    }
}

}  // namespace

RenderWorkers::RenderWorkers(std::size_t threads) {
    const std::size_t others = threads > 1 ? threads - 1 : 0;
    workers_.reserve(others);
    for (std::size_t slot = 1; slot <= others; ++slot) workers_.emplace_back([this, slot] { work(slot); });
}

RenderWorkers::~RenderWorkers() {
    stopping_.store(true, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void RenderWorkers::take_items(std::size_t slot) {
    for (std::size_t item = next_item_.fetch_add(1, std::memory_order_relaxed); item < items_;
         item = next_item_.fetch_add(1, std::memory_order_relaxed))
        call_(object_, item, slot);
}

void RenderWorkers::dispatch(std::size_t items, void* object, Call call) {
    if (workers_.empty() || items <= 1) {
        for (std::size_t item = 0; item < items; ++item) call(object, item, 0);
        return;
    }
    items_ = items;
    object_ = object;
    call_ = call;
    next_item_.store(0, std::memory_order_relaxed);
    unfinished_.store(workers_.size(), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    take_items(0);
    for (std::size_t left = unfinished_.load(std::memory_order_acquire); left != 0;)
        left = wait_for_change(unfinished_, left);
}

void RenderWorkers::work(std::size_t slot) {
    std::uint64_t seen = 0;
    for (;;) {
        seen = wait_for_change(generation_, seen);
        if (stopping_.load(std::memory_order_relaxed)) return;
        take_items(slot);
        if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) unfinished_.notify_one();
    }
}

}  // namespace zorv_client::view3d
