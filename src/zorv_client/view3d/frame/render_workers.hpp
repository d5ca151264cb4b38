// The render workers: threads that draw the strips of a 3D frame together
// with the thread that draws the frame. A job is a count of items (strips,
// or chunks of a triangle list); every thread takes the next item until
// none is left, and the call returns when all are done. Each thread has a
// slot number (0 for the calling thread), so that a job can keep what each
// thread gathers (statistics, scratch lists) apart and add it up
// afterwards.
//
// Workers spin briefly for the next job, then sleep until it comes; the
// caller waits for the last items the same way. Workers only draw into the
// renderer's own buffers: they never touch the window library.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

namespace zorv_client::view3d {

class RenderWorkers {
public:
    // `threads` threads draw in all, the calling thread among them: a
    // count of 1 (or 0) starts no thread and runs every job in the call.
    explicit RenderWorkers(std::size_t threads);
    ~RenderWorkers();
    RenderWorkers(const RenderWorkers&) = delete;
    RenderWorkers& operator=(const RenderWorkers&) = delete;

    // The threads that run jobs, the calling one included.
    std::size_t threads() const { return workers_.size() + 1; }

    // Calls job(item, slot) once for every item in [0, items).
    template <typename Job>
    void run(std::size_t items, Job&& job) {
        auto call = [](void* object, std::size_t item, std::size_t slot) {
            (*static_cast<std::remove_reference_t<Job>*>(object))(item, slot);
        };
        dispatch(items, const_cast<void*>(static_cast<const void*>(&job)), call);
    }

private:
    using Call = void (*)(void*, std::size_t, std::size_t);
    void dispatch(std::size_t items, void* object, Call call);
    void work(std::size_t slot);
    void take_items(std::size_t slot);

    std::vector<std::thread> workers_;
    // The job: written by the calling thread before it publishes a new
    // generation, read by the workers after they see it.
    std::size_t items_ = 0;
    void* object_ = nullptr;
    Call call_ = nullptr;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::size_t> next_item_{0};
    // Workers that have not finished the current job.
    std::atomic<std::size_t> unfinished_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace zorv_client::view3d
