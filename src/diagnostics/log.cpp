/*
 * Keeps process-wide logging state in atomics: the current sink, which starts as one that accepts
 * nothing, the maximum level (starting Off), an install state and a limits generation starting at
 * 1. install_sink admits only the first caller, publishing the sink and bumping the generation
 * before the state reads Installed. enabled and log forward to whichever sink is current.
 */
#include "diagnostics/log.hpp"

#include <atomic>

namespace quorlex::log {
namespace {

class NopSink final : public Sink {
public:
    bool enabled(std::string_view, Level) const noexcept override { return false; }
    void log(const Record&) noexcept override {}
};

NopSink nop_sink;

// A second install_sink fails while the first is still in Installing as well as after it.
enum InstallState : int { Uninstalled = 0, Installing = 1, Installed = 2 };

std::atomic<std::uint8_t> g_max_level{static_cast<std::uint8_t>(LevelFilter::Off)};
std::atomic<Sink*> g_sink{&nop_sink};
std::atomic<int> g_state{Uninstalled};
std::atomic<std::uint64_t> g_generation{1};

}  // namespace

LevelFilter max_level() noexcept {
    return static_cast<LevelFilter>(g_max_level.load(std::memory_order_relaxed));
}

void set_max_level(LevelFilter limit) noexcept {
    g_max_level.store(static_cast<std::uint8_t>(limit), std::memory_order_relaxed);
}

bool install_sink(Sink* sink) noexcept {
    int expected = Uninstalled;
    if (!g_state.compare_exchange_strong(expected, Installing, std::memory_order_acq_rel)) return false;
    g_sink.store(sink, std::memory_order_release);
    invalidate_cached_limits();
    g_state.store(Installed, std::memory_order_release);
    return true;
}

void replace_sink_for_testing(Sink* sink) noexcept {
    // A null sink puts back the sink that accepts nothing.
    g_sink.store(sink ? sink : &nop_sink, std::memory_order_release);
    invalidate_cached_limits();
}

bool enabled(std::string_view target, Level level) noexcept {
    return g_sink.load(std::memory_order_acquire)->enabled(target, level);
}

void log(const Record& record) noexcept {
    g_sink.load(std::memory_order_acquire)->log(record);
}

std::uint64_t limits_generation() noexcept { return g_generation.load(std::memory_order_acquire); }

void invalidate_cached_limits() noexcept { g_generation.fetch_add(1, std::memory_order_acq_rel); }

LevelFilter LimitCache::refresh(std::string_view target) const noexcept {
    // The generation is read before the sink's answer: a change that lands
    // in between bumps it again, and the stamp is stale at once.
    const std::uint64_t generation = limits_generation();
    const LevelFilter limit = g_sink.load(std::memory_order_acquire)->cached_limit(target);
    // Generation and limit share one word so one load reads both: generation 3 with limit Info (3)
    // stores 0x303. Generation 0 never matches, because the counter starts at 1.
    word_.store((generation << 8) | static_cast<std::uint64_t>(limit), std::memory_order_release);
    return limit;
}

}  // namespace quorlex::log
