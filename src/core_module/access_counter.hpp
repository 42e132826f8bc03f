// The access counter of a module object: readers take a shared claim,
// a writer an exclusive one (all bits set).
#pragma once

#include <atomic>
#include <cstdint>

namespace quorlex::core_module {

class AccessCounter {
public:
    static constexpr std::uintptr_t kExclusive = ~std::uintptr_t{0};

    // False when the object is claimed exclusively.
    bool try_share() noexcept {
        std::uintptr_t current = count_.load(std::memory_order_relaxed);
        do {
            if (current == kExclusive) return false;
        } while (!count_.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed));
        return true;
    }
    void release_shared() noexcept { count_.fetch_sub(1, std::memory_order_release); }

    // False when any claim is held.
    bool try_exclusive() noexcept {
        std::uintptr_t expected = 0;
        return count_.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void release_exclusive() noexcept { count_.store(0, std::memory_order_release); }

private:
    std::atomic<std::uintptr_t> count_{0};
};

}  // namespace quorlex::core_module
