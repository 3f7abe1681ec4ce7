// The banded frame's worker threads: started with it, stopped with it.
// The calling thread (the window's) takes part in every job, so a pool of
// one runs everything on the caller and starts no thread at all.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace frame {

class Workers {
public:
    // threads >= 1, the caller included.
    explicit Workers(int threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int threads() const { return int(helpers_.size()) + 1; }

    // Calls task(context, i, slot) for every i in [0, count), spread over
    // the threads, and returns when all calls have returned. slot tells the
    // threads apart: 0 on the caller, 1 .. threads()-1 on the helpers, so
    // that a task can keep scratch memory per thread.
    using Task = void (*)(void* context, int index, int slot);
    void forEach(int count, Task task, void* context);

private:
    void helperLoop(int slot);
    void work(int slot);

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::uint64_t generation_ = 0;  // counts jobs; guarded by mutex_
    bool open_ = false;             // helpers may still join the current job; guarded by mutex_
    int inside_ = 0;                // helpers in the current job; guarded by mutex_
    bool stopping_ = false;         // guarded by mutex_
    // The current job: written under mutex_ before the helpers wake.
    Task task_ = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
};

}  // namespace frame
