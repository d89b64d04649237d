// The threads that recognise the frames of `qorvax video`: a fixed set for the whole run, each taking the next
// queued task. The engine builds its networks once per calling thread, so a thread per frame would build them
// again for every frame, at more cost than the recognition itself.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qorvax_tool {

template <class Result>
class WorkerThreads {
public:
    explicit WorkerThreads(int count) {
        for (int i = 0; i < std::max(count, 1); ++i) {
            threads_.emplace_back([this] { serve(); });
        }
    }
    // Runs the tasks still queued, then ends the threads.
    ~WorkerThreads() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        threads_.clear();
    }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    template <class Work>
    std::future<Result> submit(Work&& work) {
        std::packaged_task<Result()> task(std::forward<Work>(work));
        std::future<Result> done = task.get_future();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
        return done;
    }

private:
    void serve() {
        for (;;) {
            std::packaged_task<Result()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
                if (queue_.empty()) {
                    return;
                }
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<Result()>> queue_;
    bool closing_ = false;
    std::vector<std::jthread> threads_; // last, so that the threads end before the queue they serve goes
};

} // namespace qorvax_tool
