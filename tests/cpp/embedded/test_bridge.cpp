// The logging bridge and failure reporting with a real embedded interpreter:
// records emitted by native code land in Python logging handlers.
#include <gtest/gtest.h>

#include "binding/compat.hpp"

#include <string>
#include <thread>
#include <vector>

#include "diagnostics/failure.hpp"
#include "diagnostics/log.hpp"
#include "binding/pyobject.hpp"

// The module's init function, registered as a built-in module before the interpreter starts so
// that `import _quorlex_core` finds it.
extern "C" PyObject* PyInit__quorlex_core(void);

namespace {

using quorlex::log::Level;
using quorlex::log::Location;
namespace diag = quorlex::diag;
namespace py = quorlex::py;

// A global environment: the interpreter lives for the whole test run. One handler collects the
// records of the "quorlexy" and "probe" loggers at DEBUG.
class Interpreter : public ::testing::Environment {
public:
    void SetUp() override {
        // The init table must be filled in before Py_InitializeEx; the 0 leaves signal handlers
        // uninstalled.
        PyImport_AppendInittab("_quorlex_core", PyInit__quorlex_core);
        Py_InitializeEx(0);
        run(R"(
import logging
import _quorlex_core

class ListHandler(logging.Handler):
    def __init__(self):
        super().__init__()
        self.records = []
    def emit(self, record):
        self.records.append(record)

handler = ListHandler()
for name in ("quorlexy", "probe"):
    logger = logging.getLogger(name)
    logger.addHandler(handler)
    logger.setLevel(logging.DEBUG)
)");
    }

    // ASSERT in a void function only returns from `run`; the calling test goes on but is marked
    // failed.
    static void run(const char* code) {
        ASSERT_EQ(PyRun_SimpleString(code), 0) << code;
    }
};

// Evaluates a Python expression in __main__ and returns its str().
std::string eval(const char* expression) {
    // Both calls return borrowed references, so nothing is released here; the result of
    // PyRun_String is a new reference and is stolen.
    PyObject* main_dict = PyModule_GetDict(PyImport_AddModule("__main__"));
    py::object value = py::object::steal(PyRun_String(expression, Py_eval_input, main_dict, main_dict));
    // A null result means Python raised; PyErr_Print reports and clears the error so later calls
    // start clean.
    if (!value) {
        PyErr_Print();
        return "<error>";
    }
    py::object text = py::object::steal(PyObject_Str(value.get()));
    // The UTF-8 buffer belongs to `text`; it is copied into the returned std::string before `text`
    // is released.
    return PyUnicode_AsUTF8(text.get());
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts with no records and a reset logger cache.
        Interpreter::run("handler.records.clear(); _quorlex_core.reset_log_cache()");
    }
};

// Its file and line appear as the Python record's pathname and lineno.
const Location kHere{"quorlex_tests", "tests/cpp/embedded/test_bridge.cpp", 7};

TEST_F(Bridge, PercentSignsAndBracesReachHandlersUnchanged) {
    // Only `{}` takes the argument. Percent signs pass through, and `args` is empty, so logging
    // does no %-formatting of its own.
    quorlex::log::emit(Level::Debug, "quorlexy::paper", kHere, "100% of %s and %d: {}", std::uint64_t{5});
    EXPECT_EQ(eval("[r.getMessage() for r in handler.records]"), "['100% of %s and %d: 5']");
    EXPECT_EQ(eval("[(r.name, r.levelno, r.pathname, r.lineno, r.funcName, r.args) for r in handler.records]"),
              "[('quorlexy.paper', 10, 'tests/cpp/embedded/test_bridge.cpp', 7, None, ())]");
}

TEST_F(Bridge, TargetSegmentsBecomeDottedLoggerNames) {
    quorlex::log::emit(Level::Error, "probe::a::b", kHere, "deep");
    quorlex::log::emit(Level::Info, "probe", kHere, "top");
    EXPECT_EQ(eval("[(r.name, r.levelno, r.getMessage()) for r in handler.records]"),
              "[('probe.a.b', 40, 'deep'), ('probe', 20, 'top')]");
}

TEST_F(Bridge, AbsentFileAndLineBecomeNoneAndZero) {
    quorlex::log::emit(Level::Warn, "quorlexy", Location{"m", "", 0, false}, "no location");
    EXPECT_EQ(eval("[(r.pathname, r.lineno) for r in handler.records]"), "[(None, 0)]");
}

TEST_F(Bridge, TraceIsNeverBuiltEvenWhenPythonWouldTakeIt) {
    // Level 1 lets Python accept anything, yet a Trace record still never arrives.
    Interpreter::run("logging.getLogger('quorlexy').setLevel(1)");
    quorlex::log::emit(Level::Trace, "quorlexy", kHere, "too verbose");
    quorlex::log::emit(Level::Debug, "quorlexy", kHere, "kept");
    Interpreter::run("logging.getLogger('quorlexy').setLevel(logging.DEBUG)");
    EXPECT_EQ(eval("[r.getMessage() for r in handler.records]"), "['kept']");
    EXPECT_FALSE(quorlex::log::enabled("quorlexy", Level::Trace));
}

TEST_F(Bridge, PendingExceptionIsHeldAsideAndRestored) {
    PyErr_SetString(PyExc_KeyError, "pending before logging");
    quorlex::log::emit(Level::Debug, "quorlexy", kHere, "delivered anyway");
    ASSERT_TRUE(PyErr_ExceptionMatches(PyExc_KeyError));
    // Takes and clears the pending exception, checking that it survived the emit unchanged.
    py::object pending = py::object::steal(quorlex::compat::get_raised_exception());
    EXPECT_EQ(std::string(PyUnicode_AsUTF8(py::object::steal(PyObject_Str(pending.get())).get())),
              "'pending before logging'");
    EXPECT_EQ(eval("[r.getMessage() for r in handler.records]"), "['delivered anyway']");
}

TEST_F(Bridge, ThreadWithoutTheInterpreterLockAttachesToLog) {
    // Releases the interpreter lock, so the worker's emit must attach and then detach again, as
    // the two checks around it show.
    PyThreadState* saved = PyEval_SaveThread();
    std::thread worker([] {
        EXPECT_FALSE(PyGILState_Check());
        quorlex::log::emit(Level::Warn, "quorlexy::pelorin", kHere, "from a native thread");
        EXPECT_FALSE(PyGILState_Check());
    });
    worker.join();
    PyEval_RestoreThread(saved);
    EXPECT_EQ(eval("[(r.name, r.getMessage()) for r in handler.records]"),
              "[('quorlexy.pelorin', 'from a native thread')]");
}

TEST_F(Bridge, ResetWhileAnotherThreadLogsKeepsEveryRecordValid) {
    // The main thread resets the cache under the lock 200 times while the worker logs; all 200
    // records must arrive.
    PyThreadState* saved = PyEval_SaveThread();
    std::thread worker([] {
        for (int i = 0; i < 200; ++i) quorlex::log::emit(Level::Debug, "quorlexy", kHere, "tick");
    });
    for (int i = 0; i < 200; ++i) {
        PyGILState_STATE state = PyGILState_Ensure();
        PyRun_SimpleString("_quorlex_core.reset_log_cache()");
        PyGILState_Release(state);
    }
    worker.join();
    PyEval_RestoreThread(saved);
    EXPECT_EQ(eval("len(handler.records)"), "200");
}

using FailureDeathTest = Bridge;

TEST_F(FailureDeathTest, AllocationFailureNamesTheSize) {
    EXPECT_DEATH(diag::fail_allocation(123), "^memory allocation of 123 bytes failed\n");
}

TEST_F(FailureDeathTest, FailedAllocationInsideTheModuleNeverThrows) {
    // 1 << 46 is 70368744177664 bytes. The process must die with that message, not throw
    // std::bad_alloc.
    EXPECT_DEATH(
        {
            std::vector<char> huge;
            huge.reserve(std::size_t{1} << 46);
        },
        "memory allocation of 70368744177664 bytes failed");
}

TEST_F(FailureDeathTest, BrokenInvariantNamesThreadLocationAndMessage) {
    EXPECT_DEATH(diag::fail("could not append __name__ to __all__"),
                 "thread '.*' failed at .*test_bridge.cpp:[0-9]+:\ncould not append __name__ to __all__\n");
}

TEST_F(FailureDeathTest, NullObjectReportsThePendingExceptionFirst) {
    // The pending MemoryError is printed before the null-pointer message.
    EXPECT_DEATH(
        {
            PyErr_SetString(PyExc_MemoryError, "interpreter out of memory");
            diag::expect(nullptr);
        },
        "MemoryError: interpreter out of memory(.|\n)*PyObject pointer is null");
}

TEST_F(Bridge, FetchingWithNothingPendingGivesSystemError) {
    // With nothing pending, the fetch yields a SystemError rather than null.
    py::object exc = diag::fetch_exception();
    EXPECT_TRUE(PyObject_TypeCheck(exc.get(), reinterpret_cast<PyTypeObject*>(PyExc_SystemError)));
    EXPECT_EQ(diag::text_of(exc.get()), "attempted to fetch exception but none was set");
}

TEST_F(Bridge, UnprintableObjectsAreNamedByTheirType) {
    // `__str__` raises, so `text_of` must fall back to the type name, and the ValueError goes to
    // the unraisable hook.
    Interpreter::run(R"(
class Stubborn(Exception):
    def __str__(self):
        raise ValueError("no text")
stubborn = Stubborn()
import sys
unraisable = []
sys.unraisablehook = lambda u: unraisable.append(type(u.exc_value).__name__)
)");
    PyObject* main_dict = PyModule_GetDict(PyImport_AddModule("__main__"));
    // A borrowed reference, owned by __main__'s dict.
    PyObject* stubborn = PyDict_GetItemString(main_dict, "stubborn");
    EXPECT_EQ(diag::text_of(stubborn), "<unprintable Stubborn object>");
    EXPECT_EQ(eval("unraisable"), "['ValueError']");
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Interpreter);
    // The "threadsafe" style re-executes the binary for each death test instead of forking a
    // process whose interpreter may have started other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
