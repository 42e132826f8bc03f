#include "diagnostics/python_bridge.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnostics/failure.hpp"
#include "diagnostics/log.hpp"
#include "binding/pyobject.hpp"

namespace quorlex::diag {
namespace {

using log::Level;
using log::LevelFilter;

constexpr LevelFilter kTopLimit = LevelFilter::Debug;
constexpr const char* kLoggingInitFailure = "Failed to initialize python logging";

int python_level(Level level) noexcept {
    switch (level) {
        case Level::Error: return 40;
        case Level::Warn: return 30;
        case Level::Info: return 20;
        case Level::Debug: return 10;
        case Level::Trace: return 5;
    }
    return 10;
}

// References dropped by a thread that does not hold the interpreter lock
// wait here until a thread holding it runs the bridge again.
std::mutex g_deferred_mutex;
std::vector<PyObject*>* g_deferred = new std::vector<PyObject*>();  // never released

void drop_reference(PyObject* p) noexcept {
    if (p == nullptr) return;
    if (PyGILState_Check()) {
        Py_DECREF(p);
        return;
    }
    std::lock_guard<std::mutex> lock(g_deferred_mutex);
    g_deferred->push_back(p);
}

void drain_deferred() noexcept {
    std::vector<PyObject*> pending;
    {
        std::lock_guard<std::mutex> lock(g_deferred_mutex);
        if (g_deferred->empty()) return;
        pending.swap(*g_deferred);
    }
    for (PyObject* p : pending) Py_DECREF(p);
}

// A strong reference to a Python logger that may be released on any thread.
class LoggerRef {
public:
    explicit LoggerRef(PyObject* borrowed) noexcept : p_(Py_NewRef(borrowed)) {}
    LoggerRef(const LoggerRef& other) noexcept : p_(Py_NewRef(other.p_)) {}
    LoggerRef& operator=(const LoggerRef&) = delete;
    ~LoggerRef() { drop_reference(p_); }
    PyObject* get() const noexcept { return p_; }

private:
    PyObject* p_;
};

struct CacheEntry {
    LevelFilter limit;
    LoggerRef logger;
};

// A node of the cache tree. Published nodes are never modified; a store
// copies the path from the root to the changed node.
// Hashes text keys and looks them up by `std::string_view` as well, so
// that a look-up copies no segment into a string.
struct SegmentHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

struct Node {
    std::optional<CacheEntry> entry;
    std::unordered_map<std::string, std::shared_ptr<const Node>, SegmentHash, std::equal_to<>> children;
};

// The swappable root, shared by the bridge and the reset handle.
struct CacheRoot {
    std::atomic<std::shared_ptr<const Node>> root{std::make_shared<const Node>()};
};

std::vector<std::string_view> split_target(std::string_view target) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t sep = target.find("::", start);
        if (sep == std::string_view::npos) {
            segments.push_back(target.substr(start));
            return segments;
        }
        segments.push_back(target.substr(start, sep - start));
        start = sep + 2;
    }
}

// The node of `target` in the tree under `root`, or null. Walks the
// segments in place: no allocation.
const Node* lookup(const Node* root, std::string_view target) noexcept {
    const Node* node = root;
    std::size_t start = 0;
    while (true) {
        const std::size_t sep = target.find("::", start);
        const std::string_view segment =
            sep == std::string_view::npos ? target.substr(start) : target.substr(start, sep - start);
        auto it = node->children.find(segment);
        if (it == node->children.end()) return nullptr;
        node = it->second.get();
        if (sep == std::string_view::npos) return node;
        start = sep + 2;
    }
}

// The most verbose level a record found at `node` may have and still go to
// Python: the entry's limit when there is one, never beyond the top limit.
LevelFilter limit_at(const Node* node) noexcept {
    if (node != nullptr && node->entry && node->entry->limit < kTopLimit) return node->entry->limit;
    return kTopLimit;
}

bool enabled_in(const Node* node, Level level) noexcept { return log::passes(level, limit_at(node)); }

// A copy of `node` (or a new empty node) with `entry` stored at the end of
// `segments`.
std::shared_ptr<const Node> with_entry(const Node* node, std::span<const std::string_view> segments,
                                       const CacheEntry& entry) {
    auto copy = node != nullptr ? std::make_shared<Node>(*node) : std::make_shared<Node>();
    if (segments.empty()) {
        copy->entry.emplace(entry);
        return copy;
    }
    std::string key(segments.front());
    auto it = copy->children.find(key);
    const Node* child = it != copy->children.end() ? it->second.get() : nullptr;
    copy->children[key] = with_entry(child, segments.subspan(1), entry);
    return copy;
}

std::string logger_name(std::string_view target) {
    std::string name;
    name.reserve(target.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t sep = target.find("::", start);
        if (sep == std::string_view::npos) {
            name.append(target.substr(start));
            return name;
        }
        name.append(target.substr(start, sep - start));
        name += '.';
        start = sep + 2;
    }
}

py::object new_str(std::string_view text) noexcept {
    return expect(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

py::object new_int(long value) noexcept { return expect(PyLong_FromLong(value)); }

// Holds the interpreter lock for the scope, taking it when this thread does
// not hold it already.
class Attach {
public:
    Attach() noexcept {
        if (PyGILState_Check()) return;
        if (compat::is_finalizing()) fail("Cannot attach to the Python interpreter while it is finalizing.");
        state_ = PyGILState_Ensure();
        taken_ = true;
    }
    ~Attach() {
        if (taken_) PyGILState_Release(state_);
    }
    Attach(const Attach&) = delete;
    Attach& operator=(const Attach&) = delete;

private:
    PyGILState_STATE state_{};
    bool taken_ = false;
};

class Bridge final : public log::Sink {
public:
    Bridge(PyObject* logging_module, std::shared_ptr<CacheRoot> cell) noexcept
        : logging_(logging_module), cell_(std::move(cell)) {
        get_logger_ = interned("getLogger");
        is_enabled_for_ = interned("isEnabledFor");
        make_record_ = interned("makeRecord");
        handle_ = interned("handle");
        empty_tuple_ = expect(PyTuple_New(0)).release();
    }

    bool enabled(std::string_view target, Level level) const noexcept override {
        std::shared_ptr<const Node> snapshot = cell_->root.load();
        return enabled_in(lookup(snapshot.get(), target), level);
    }

    // Stays true until the next store or reset, both of which invalidate
    // the emitters' cached limits.
    LevelFilter cached_limit(std::string_view target) const noexcept override {
        std::shared_ptr<const Node> snapshot = cell_->root.load();
        return limit_at(lookup(snapshot.get(), target));
    }

    void log(const log::Record& record) noexcept override {
        std::shared_ptr<const Node> snapshot = cell_->root.load();
        const Node* node = lookup(snapshot.get(), record.target);
        if (!enabled_in(node, record.level)) return;

        Attach attach;
        drain_deferred();
        py::object held_aside = py::object::steal(compat::get_raised_exception());
        py::object logger;
        deliver(record, node, logger);
        if (PyErr_Occurred() != nullptr) {
            // A failing handler, filter or logger call must not disturb the
            // ordering in progress: report it and carry on.
            PyErr_WriteUnraisable(logger.get());
        }
        if (held_aside) compat::set_raised_exception(held_aside.release());
    }

private:
    static PyObject* interned(const char* text) noexcept {
        return expect(PyUnicode_InternFromString(text)).release();
    }

    // Hands the record to its Python logger; leaves an exception pending on
    // failure. `logger` receives the logger used, for reporting a failure.
    void deliver(const log::Record& record, const Node* node, py::object& logger) noexcept {
        const std::string message = record.message();
        const std::string name = logger_name(record.target);
        py::object level = new_int(python_level(record.level));

        const bool cached = node != nullptr && node->entry;
        if (cached) {
            logger = py::object::borrow(node->entry->logger.get());
        } else {
            py::object name_obj = new_str(name);
            logger = py::object::steal(PyObject_CallMethodOneArg(logging_, get_logger_, name_obj.get()));
            if (!logger) return;
        }

        py::object is_enabled =
            py::object::steal(PyObject_CallMethodOneArg(logger.get(), is_enabled_for_, level.get()));
        if (!is_enabled) return;
        const int truth = PyObject_IsTrue(is_enabled.get());
        if (truth < 0) return;
        if (truth == 1 && !make_and_handle(logger.get(), name, level.get(), record, message)) return;

        if (!cached) store(record.target, probe_level(logger.get()), logger.get());
    }

    bool make_and_handle(PyObject* logger, const std::string& name, PyObject* level, const log::Record& record,
                         const std::string& message) noexcept {
        py::object name_obj = new_str(name);
        py::object file = record.location.file.empty() ? py::object::borrow(Py_None) : new_str(record.location.file);
        py::object line = expect(PyLong_FromUnsignedLong(record.location.has_line ? record.location.line : 0));
        py::object msg = new_str(message);
        PyObject* args[] = {logger,   name_obj.get(), level,   file.get(), line.get(),
                            msg.get(), empty_tuple_,   Py_None, Py_None,    Py_None};
        py::object log_record = py::object::steal(
            PyObject_VectorcallMethod(make_record_, args, 10, nullptr));
        if (!log_record) return false;
        py::object handled = py::object::steal(PyObject_CallMethodOneArg(logger, handle_, log_record.get()));
        return static_cast<bool>(handled);
    }

    // The most verbose level the logger lets through, asked level by level
    // from Trace up. A probe that raises stops at Trace; its exception stays
    // pending for the caller to report.
    LevelFilter probe_level(PyObject* logger) noexcept {
        static constexpr std::pair<long, LevelFilter> kProbes[] = {
            {5, LevelFilter::Trace}, {10, LevelFilter::Debug}, {20, LevelFilter::Info},
            {30, LevelFilter::Warn}, {40, LevelFilter::Error},
        };
        for (const auto& [number, limit] : kProbes) {
            py::object level = new_int(number);
            py::object answer = py::object::steal(PyObject_CallMethodOneArg(logger, is_enabled_for_, level.get()));
            if (!answer) return LevelFilter::Trace;
            const int truth = PyObject_IsTrue(answer.get());
            if (truth < 0) return LevelFilter::Trace;
            if (truth == 1) return limit;
        }
        return LevelFilter::Off;
    }

    // Publishes a new tree with the entry stored; loses the entry when
    // another store or a reset got in first.
    void store(std::string_view target, LevelFilter limit, PyObject* logger) noexcept {
        // Keep a pending probe exception out of the way of the copies.
        py::object pending = py::object::steal(compat::get_raised_exception());
        std::shared_ptr<const Node> snapshot = cell_->root.load();
        const std::vector<std::string_view> segments = split_target(target);
        std::shared_ptr<const Node> updated = with_entry(snapshot.get(), segments, CacheEntry{limit, LoggerRef(logger)});
        if (cell_->root.compare_exchange_strong(snapshot, updated)) log::invalidate_cached_limits();
        if (pending) compat::set_raised_exception(pending.release());
    }

    PyObject* logging_;  // strong, never released
    std::shared_ptr<CacheRoot> cell_;
    PyObject* get_logger_;
    PyObject* is_enabled_for_;
    PyObject* make_record_;
    PyObject* handle_;
    PyObject* empty_tuple_;
};

// The reset handle: filled once, never replaced.
std::atomic<std::shared_ptr<CacheRoot>*> g_reset_handle{nullptr};

}  // namespace

int install_logging_bridge() noexcept {
    py::object name = expect(PyUnicode_FromString("logging"));
    py::object logging = py::object::steal(PyImport_Import(name.get()));
    if (!logging) {
        py::object cause = fetch_exception();
        std::string description = std::string(kLoggingInitFailure) + ": " + Py_TYPE(cause.get())->tp_name + ": " +
                                  text_of(cause.get());
        py::object error = new_exception(PyExc_ImportError, description);
        PyException_SetCause(error.get(), cause.release());
        raise(std::move(error));
        return -1;
    }

    // The bridge lives for the rest of the process; a later execution of the
    // set-up (reload, re-import) finds it installed and keeps it, with the
    // first reset handle.
    // Two modules that carry a bridge may be set up on two threads at once.
    static std::atomic<bool> installed{false};
    if (installed.load(std::memory_order_acquire)) return 0;
    auto cell = std::make_shared<CacheRoot>();
    auto* bridge = new Bridge(logging.get(), cell);
    if (!log::install_sink(bridge)) {
        delete bridge;
        return 0;
    }
    installed.store(true, std::memory_order_release);
    Py_INCREF(logging.get());
    log::set_max_level(LevelFilter::Debug);

    auto* handle = new std::shared_ptr<CacheRoot>(std::move(cell));
    std::shared_ptr<CacheRoot>* expected = nullptr;
    if (!g_reset_handle.compare_exchange_strong(expected, handle)) delete handle;
    return 0;
}

void reset_log_cache() noexcept {
    std::shared_ptr<CacheRoot>* handle = g_reset_handle.load();
    if (handle == nullptr) return;
    std::shared_ptr<const Node> old = (*handle)->root.exchange(std::make_shared<const Node>());
    log::invalidate_cached_limits();
    old.reset();
}

}  // namespace quorlex::diag
