// A log sink for C++ tests: keeps every record it is handed, formatted.
#pragma once

#include <string>
#include <vector>

#include "diagnostics/log.hpp"

namespace quorlex::testing {

struct CapturedRecord {
    std::string target;
    log::Level level;
    std::string module_path;
    std::string file;
    std::uint32_t line;
    std::string message;
};

class CaptureSink final : public log::Sink {
public:
    // Installs itself (maximum level Debug) for the lifetime of the object.
    explicit CaptureSink(log::LevelFilter limit = log::LevelFilter::Debug) : limit_(limit) {
        // Saves the global maximum level so the destructor can restore it. The global level is
        // raised to Debug whatever `limit` is, and `limit_` alone filters what this sink keeps.
        previous_max_ = log::max_level();
        log::set_max_level(log::LevelFilter::Debug);
        log::replace_sink_for_testing(this);
    }
    ~CaptureSink() override {
        // This puts back nullptr, not any sink installed before, so with two objects alive at
        // once, destroying the inner one leaves no sink at all.
        log::replace_sink_for_testing(nullptr);
        log::set_max_level(previous_max_);
    }
    // No copying: the logger holds this object's address.
    CaptureSink(const CaptureSink&) = delete;
    CaptureSink& operator=(const CaptureSink&) = delete;

    bool enabled(std::string_view, log::Level level) const noexcept override { return log::passes(level, limit_); }

    // Checks `enabled` again, so records above `limit_` are dropped here too, even though the
    // global level lets them through.
    void log(const log::Record& r) noexcept override {
        if (!enabled(r.target, r.level)) return;
        records.push_back(CapturedRecord{std::string(r.target), r.level, std::string(r.location.module_path),
                                         std::string(r.location.file), r.location.line, r.message()});
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.message);
        return out;
    }

    // Public, in arrival order, so tests index them directly.
    std::vector<CapturedRecord> records;

private:
    log::LevelFilter limit_;
    log::LevelFilter previous_max_;
};

}  // namespace quorlex::testing
