// The process-wide logging facade. Emitters build records and hand them to
// the installed sink; this header knows nothing of Python.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "diagnostics/format.hpp"

namespace quorlex::log {

// Most severe first; a numerically larger level is more verbose.
enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// A level limit: Off, or the most verbose level let through.
enum class LevelFilter : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

constexpr bool passes(Level level, LevelFilter limit) noexcept {
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(limit);
}

// Where a record comes from. Empty `file` means absent; `line` 0 with
// `has_line` false means absent.
struct Location {
    std::string_view module_path;
    std::string_view file;
    std::uint32_t line = 0;
    bool has_line = true;
};

// One log record, valid for the duration of one call into the sink. The
// message is formatted only when asked for.
struct Record {
    std::string_view target;  // "::"-separated emitter path, e.g. "quorlexy::paper"
    Level level;
    Location location;
    std::string_view message_template;
    std::span<const fmt::Arg> args;

    std::string message() const {
        std::string out;
        fmt::format_to(out, message_template, args);
        return out;
    }
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual bool enabled(std::string_view target, Level level) const noexcept = 0;
    virtual void log(const Record& record) noexcept = 0;

    // The most verbose level that `enabled` lets through for `target` until
    // the sink next calls `invalidate_cached_limits()`: a record less severe
    // than this may be dropped without asking the sink. Trace promises
    // nothing, so a sink that does not know answers Trace.
    virtual LevelFilter cached_limit(std::string_view target) const noexcept {
        static_cast<void>(target);
        return LevelFilter::Trace;
    }
};

// Process-wide maximum level; Off until set.
LevelFilter max_level() noexcept;
void set_max_level(LevelFilter limit) noexcept;

// Installs the process-wide sink. Only the first installation takes effect;
// returns whether this call installed it. The sink must live for the rest
// of the process.
bool install_sink(Sink* sink) noexcept;

// Installs a sink unconditionally; for tests that capture records.
void replace_sink_for_testing(Sink* sink) noexcept;

bool enabled(std::string_view target, Level level) noexcept;
void log(const Record& record) noexcept;

// The generation of the sink's limits: starts at 1 and grows by one whenever
// the installed sink changes or a sink calls `invalidate_cached_limits()`.
std::uint64_t limits_generation() noexcept;

// Declares every limit an emitter has cached stale; a sink calls it after
// any change that can change an answer of `cached_limit`.
void invalidate_cached_limits() noexcept;

// An emitter's copy of its target's `cached_limit`, stamped with the
// generation it was read in. Reading it takes two atomic loads: no lock,
// no allocation, no look-up of the target.
class LimitCache {
public:
    constexpr LimitCache() noexcept = default;
    LimitCache(const LimitCache&) = delete;
    LimitCache& operator=(const LimitCache&) = delete;

    // Whether a record of `level` for `target` is to be dropped: by the
    // cached limit while it is current, else by a fresh one from the sink.
    bool rejects(std::string_view target, Level level) const noexcept {
        const std::uint64_t word = word_.load(std::memory_order_acquire);
        if ((word >> 8) == limits_generation()) {
            return !passes(level, static_cast<LevelFilter>(word & 0xffu));
        }
        return !passes(level, refresh(target));
    }

private:
    LevelFilter refresh(std::string_view target) const noexcept;

    // generation << 8 | limit; generation 0 is never current.
    mutable std::atomic<std::uint64_t> word_{0};
};

// Builds and logs a record when the maximum level admits it.
template <class... A>
void emit(Level level, std::string_view target, const Location& loc, std::string_view tmpl, const A&... a) noexcept {
    if (!passes(level, max_level())) return;
    if constexpr (sizeof...(A) == 0) {
        log(Record{target, level, loc, tmpl, {}});
    } else {
        const fmt::Arg args[] = {fmt::Arg(a)...};
        log(Record{target, level, loc, tmpl, args});
    }
}

// As `emit`, but asks the sink first and builds the record only when the
// sink would take it.
template <class... A>
void emit_if_enabled(Level level, std::string_view target, const Location& loc, std::string_view tmpl,
                     const A&... a) noexcept {
    if (!passes(level, max_level())) return;
    if (!enabled(target, level)) return;
    emit(level, target, loc, tmpl, a...);
}

// A message template with the level and source line its records carry.
struct Message {
    Level level;
    std::uint32_t line;
    std::string_view text;
};

// What every record of one emitter shares: target, module path and file,
// and optionally a limit cache (a static object of its own) through which
// records that the sink would drop are dropped without reaching it.
struct Emitter {
    std::string_view target;
    std::string_view module_path;
    std::string_view file;
    const LimitCache* limits = nullptr;

    // Whether the cached limit drops a record of `level` at once.
    bool drops(Level level) const noexcept { return limits != nullptr && limits->rejects(target, level); }

    template <class... A>
    void emit(const Message& m, const A&... a) const noexcept {
        if (!passes(m.level, max_level()) || drops(m.level)) return;
        log::emit(m.level, target, Location{module_path, file, m.line}, m.text, a...);
    }

    template <class... A>
    void emit_if_enabled(const Message& m, const A&... a) const noexcept {
        if (!passes(m.level, max_level()) || drops(m.level)) return;
        log::emit_if_enabled(m.level, target, Location{module_path, file, m.line}, m.text, a...);
    }
};

}  // namespace quorlex::log
