// The device's worker threads: started with the device, stopped with it.
// The calling thread (the window's) takes part in every job, so a pool of
// one runs everything on the caller and starts no thread at all.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace d3d9 {

class Workers {
public:
    // threads >= 1, the caller included.
    explicit Workers(int threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int threads() const { return int(helpers_.size()) + 1; }

    // Calls task(context, i) for every i in [0, count), spread over the
    // threads, and returns when all calls have returned.
    using Task = void (*)(void* context, int index);
    void run(int count, Task task, void* context);

private:
    void helperLoop();
    void work();

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::uint64_t generation_ = 0;  // counts jobs; guarded by mutex_
    int busy_ = 0;                  // helpers still in the current job; guarded by mutex_
    bool stopping_ = false;         // guarded by mutex_
    // The current job: written under mutex_ before the helpers wake.
    Task task_ = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
};

// The thread count a new device uses: QUOREL_DEVICE_THREADS when it holds a
// number from 0 to 64 (or "cores"), else the machine's cores (at most 64).
// 0 is no tiles: every call draws at once on the calling thread, the
// reference the tiled device is tested against.
int deviceThreads();

// Whether a new tiled device keeps the tiles whose pixels cannot have
// changed since the frame before instead of drawing them again: on unless
// QUOREL_DEVICE_REUSE is "0".
bool deviceReuse();

}  // namespace d3d9
