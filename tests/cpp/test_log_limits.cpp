// Emitters with a limit cache: records that the sink's limit rejects stop
// in the emitter, and every change the sink announces is seen at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/log.hpp"

namespace {

namespace log = quorlex::log;
using log::Level;
using log::LevelFilter;

// A sink with one adjustable limit that counts how often it is asked.
class CountingSink final : public log::Sink {
public:
    explicit CountingSink(LevelFilter limit) : limit_(limit) {
        log::set_max_level(LevelFilter::Debug);
        log::replace_sink_for_testing(this);
    }
    ~CountingSink() override { log::replace_sink_for_testing(nullptr); }

    bool enabled(std::string_view, Level level) const noexcept override {
        ++enabled_calls;
        return log::passes(level, limit_);
    }
    void log(const log::Record& r) noexcept override {
        if (log::passes(r.level, limit_)) messages.push_back(r.message());
    }
    LevelFilter cached_limit(std::string_view target) const noexcept override {
        ++limit_calls;
        return target == "limits::test" ? limit_ : LevelFilter::Trace;
    }

    // Changes the limit and, when `announce`, tells the emitters.
    void set_limit(LevelFilter limit, bool announce) {
        limit_ = limit;
        if (announce) log::invalidate_cached_limits();
    }

    mutable int enabled_calls = 0;
    mutable int limit_calls = 0;
    std::vector<std::string> messages;

private:
    LevelFilter limit_;
};

constinit log::LimitCache g_limits;
constexpr log::Emitter kCached{"limits::test", "tests", "test_log_limits.cpp", &g_limits};
constexpr log::Emitter kUncached{"limits::test", "tests", "test_log_limits.cpp"};
constexpr log::Message kDebug{Level::Debug, 1, "debug {}"};
constexpr log::Message kWarn{Level::Warn, 2, "warn {}"};

TEST(LimitCache, RejectedRecordsStopInTheEmitterAfterOneQuestion) {
    CountingSink sink(LevelFilter::Warn);
    for (std::uint64_t i = 0; i < 5; ++i) {
        kCached.emit_if_enabled(kDebug, i);
        kCached.emit(kDebug, i);
    }
    kCached.emit_if_enabled(kWarn, std::uint64_t{7});
    EXPECT_EQ(sink.limit_calls, 1);
    EXPECT_EQ(sink.enabled_calls, 1);  // only the Warn record reached the sink
    EXPECT_EQ(sink.messages, std::vector<std::string>{"warn 7"});
}

TEST(LimitCache, AnnouncedChangesTakeEffectAtOnceInBothDirections) {
    CountingSink sink(LevelFilter::Warn);
    kCached.emit(kDebug, std::uint64_t{1});
    sink.set_limit(LevelFilter::Debug, true);
    kCached.emit(kDebug, std::uint64_t{2});
    sink.set_limit(LevelFilter::Error, true);
    kCached.emit(kWarn, std::uint64_t{3});
    sink.set_limit(LevelFilter::Off, true);
    kCached.emit(kWarn, std::uint64_t{4});
    EXPECT_EQ(sink.messages, std::vector<std::string>{"debug 2"});
    EXPECT_EQ(sink.limit_calls, 4);
}

TEST(LimitCache, UnannouncedChangeIsSeenOnlyByEmittersWithoutACache) {
    CountingSink sink(LevelFilter::Warn);
    kCached.emit(kDebug, std::uint64_t{1});
    sink.set_limit(LevelFilter::Debug, false);
    kCached.emit(kDebug, std::uint64_t{2});    // still dropped: the cache was not told
    kUncached.emit(kDebug, std::uint64_t{3});  // goes to the sink every time
    EXPECT_EQ(sink.messages, std::vector<std::string>{"debug 3"});
}

TEST(LimitCache, ANewSinkIsAskedAfresh) {
    {
        CountingSink quiet(LevelFilter::Off);
        kCached.emit(kWarn, std::uint64_t{1});
        EXPECT_TRUE(quiet.messages.empty());
    }
    CountingSink loud(LevelFilter::Debug);
    kCached.emit(kDebug, std::uint64_t{2});
    EXPECT_EQ(loud.messages, std::vector<std::string>{"debug 2"});
    EXPECT_EQ(loud.limit_calls, 1);
}

TEST(LimitCache, SinksThatDoNotKnowTheirLimitStillDecideEveryRecord) {
    // A target the sink gives no limit for (Trace): nothing is dropped early.
    CountingSink sink(LevelFilter::Warn);
    constinit static log::LimitCache other_limits;
    constexpr log::Emitter other{"limits::other", "tests", "test_log_limits.cpp", &other_limits};
    other.emit_if_enabled(kDebug, std::uint64_t{1});
    other.emit_if_enabled(kDebug, std::uint64_t{2});
    EXPECT_EQ(sink.enabled_calls, 2);
    EXPECT_TRUE(sink.messages.empty());
}

}  // namespace
