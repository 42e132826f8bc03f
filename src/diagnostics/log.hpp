// The process-wide logging facade. Emitters build records and hand them to
// the installed sink; this header knows nothing of Python.
#pragma once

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

// What every record of one emitter shares: target, module path and file.
struct Emitter {
    std::string_view target;
    std::string_view module_path;
    std::string_view file;

    template <class... A>
    void emit(const Message& m, const A&... a) const noexcept {
        log::emit(m.level, target, Location{module_path, file, m.line}, m.text, a...);
    }

    template <class... A>
    void emit_if_enabled(const Message& m, const A&... a) const noexcept {
        log::emit_if_enabled(m.level, target, Location{module_path, file, m.line}, m.text, a...);
    }
};

}  // namespace quorlex::log
