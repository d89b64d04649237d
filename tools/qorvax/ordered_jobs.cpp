/*
 * Worker threads claim indexes from a shared counter and park each outcome in the slot of its
 * input. The calling thread walks the slots in order, waits for each to fill and emits it, so a
 * slow early input holds back the printing of later ones but not their work.
 */
#include "ordered_jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qorvax_tool {

void run_in_input_order(std::size_t count, int jobs, const std::function<ImageOutcome(std::size_t)>& work,
                        const std::function<void(const ImageOutcome&)>& emit) {
    std::vector<std::optional<ImageOutcome>> done(count);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};

    auto worker = [&] {
        // The atomic increment gives each index to one worker; an index at or past count ends the
        // loop.
        for (std::size_t i = next++; i < count; i = next++) {
            ImageOutcome outcome = work(i);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                done[i] = std::move(outcome);
            }
            ready.notify_all();
        }
    };
    // Zero or negative jobs become 1, and 8 jobs for 3 inputs start 3 threads.
    const std::size_t threadCount = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), count);
    // Declared after the state the workers use, so the jthreads are joined before that state is
    // destroyed.
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < threadCount; ++t) {
        threads.emplace_back(worker);
    }
    for (std::size_t i = 0; i < count; ++i) {
        ImageOutcome outcome;
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return done[i].has_value(); });
            outcome = std::move(*done[i]);
            // Frees the slot once its outcome is taken; emit then runs outside the lock, so
            // printing does not block the workers.
            done[i].reset();
        }
        emit(outcome);
    }
}

} // namespace qorvax_tool
