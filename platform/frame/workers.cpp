// The worker pool. One job at a time: the caller publishes it under the lock,
// the helpers and the caller take indices from a shared counter. Once the
// caller runs out of indices it closes the job and waits only for the helpers
// inside it: a helper the scheduler has not run yet (on a busy machine, or
// still waking) stays out instead of holding the caller up, which has already
// done its share of the work.
#include "frame/workers.h"

namespace frame {

Workers::Workers(int threads) {
    for (int i = 1; i < threads; ++i) helpers_.emplace_back([this, i] { helperLoop(i); });
}

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : helpers_) t.join();
}

void Workers::work(int slot) {
    for (int i = next_.fetch_add(1, std::memory_order_relaxed); i < count_;
         i = next_.fetch_add(1, std::memory_order_relaxed))
        task_(context_, i, slot);
}

void Workers::helperLoop(int slot) {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            if (!open_) continue;  // it ended before this helper came
            ++inside_;
        }
        work(slot);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--inside_ == 0 && !open_) done_.notify_one();
        }
    }
}

void Workers::forEach(int count, Task task, void* context) {
    if (count <= 0) return;
    if (helpers_.empty() || count == 1) {
        for (int i = 0; i < count; ++i) task(context, i, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = task;
        context_ = context;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        open_ = true;
        ++generation_;
    }
    wake_.notify_all();
    work(0);
    // Every index is taken; those taken by helpers may still run.
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;
    done_.wait(lock, [&] { return inside_ == 0; });
}

}  // namespace frame
