// Runs a job over a count of items, possibly on several threads at once,
// and returns when every item is done: the frame loop lends the 3D view's
// render threads to other work of a frame this way. The items of one job
// must not write to the same data.
#pragma once

#include <cstddef>
#include <type_traits>

namespace zorv_client {

class ItemRunner {
public:
    virtual ~ItemRunner() = default;

    // Calls job(item) once for every item in [0, items).
    template <typename Job>
    void run(std::size_t items, Job&& job) {
        auto call = [](void* object, std::size_t item) { (*static_cast<std::remove_reference_t<Job>*>(object))(item); };
        dispatch(items, const_cast<void*>(static_cast<const void*>(&job)), call);
    }

protected:
    using Call = void (*)(void* job, std::size_t item);
    virtual void dispatch(std::size_t items, void* job, Call call) = 0;
};

}  // namespace zorv_client
