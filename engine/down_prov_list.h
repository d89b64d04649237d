// The down-confidence region list as the binding publishes it: one immutable list per set_down_prov_conf,
// of which every recognition takes a snapshot that stays valid for the whole call.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct JPDownProvList {
    std::vector<int16_t> ids;
};

// Holds the current list. The mutex guards only the copy of the pointer, never a recognition: the
// standard library's atomic<shared_ptr> (GCC 12) releases its internal lock too weakly after a load, which
// ThreadSanitizer rightly reports as a race with a concurrent store.
struct JPDownProvSlot {
    std::shared_ptr<const JPDownProvList> load() const {
        std::lock_guard lock(mutex);
        return current;
    }
    void store(std::shared_ptr<const JPDownProvList> list) {
        std::lock_guard lock(mutex);
        current.swap(list);  // the old list is released after the lock, by `list`
    }

private:
    mutable std::mutex mutex;
    std::shared_ptr<const JPDownProvList> current;
};
