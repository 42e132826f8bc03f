import importlib
import inspect
import subprocess
import sys
import textwrap
from typing import Any

import _quorlex_core as q

EXPECTED_ALL = [
    "reset_log_cache",
    "compute_order_pelorin",
    "compute_order",
    "compute_order_paper",
    "XYCutConfig",
    "SemanticLabel",
    "Element",
]


def test_all_lists_functions_then_classes_and_each_is_an_attribute() -> None:
    assert q.__all__ == EXPECTED_ALL
    for name in EXPECTED_ALL:
        assert getattr(q, name) is not None
    assert q.__doc__ == ""


def test_compute_functions_signatures_and_binding() -> None:
    for name in ("compute_order", "compute_order_paper", "compute_order_pelorin"):
        function = getattr(q, name)
        assert function.__text_signature__ == "(elements, page_bounds, config=None)"
        assert str(inspect.signature(function)) == "(elements, page_bounds, config=None)"
        assert function.__doc__ is None
        assert function.__module__ == "_quorlex_core"
        assert function.__self__ is q
        assert function.__name__ == name


def test_reset_log_cache_signature_doc_and_result() -> None:
    reset: Any = q.reset_log_cache  # a builtin function, with the attributes of one
    assert reset.__text_signature__ == "()"
    assert reset() is None
    doc = reset.__doc__
    assert "caché" in doc and "logging" in doc
    try:
        reset(1)
    except TypeError as e:
        assert "takes no arguments" in str(e)
    else:
        raise AssertionError("reset_log_cache accepted an argument")


def run_python(code: str) -> subprocess.CompletedProcess[str]:
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=60
    )


def test_second_import_reuses_process_wide_definitions() -> None:
    result = run_python(
        """
        import sys, importlib, logging
        import _quorlex_core as a
        del sys.modules["_quorlex_core"]
        import _quorlex_core as b
        assert a is not b
        assert b.__all__ == a.__all__
        assert b.Element is a.Element and b.SemanticLabel.Vision is a.SemanticLabel.Vision
        importlib.reload(b)
        assert b.__all__ == a.__all__, b.__all__
        records = []
        class H(logging.Handler):
            def emit(self, record):
                records.append(record.getMessage())
        logging.getLogger("quorlexy").addHandler(H())
        logging.getLogger("quorlexy").setLevel(logging.DEBUG)
        b.reset_log_cache()
        b.compute_order([], (0, 0, 1, 1))
        assert records == ["compute_order (paper): 0 elements"], records
        print("ok")
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ok"


def test_internal_failure_coming_back_through_python_ends_the_process() -> None:
    # The internal-failure class exists once the module has taken an
    # exception from the interpreter; raising it from Python code that the
    # module calls must end the process rather than become an ordinary error.
    result = run_python(
        """
        import _quorlex_core as q
        try:
            q.XYCutConfig("not a number")
        except TypeError:
            pass
        failure = next(c for c in BaseException.__subclasses__() if c.__name__ == "InternalFailure")
        assert failure.__module__ == "_quorlex_core"
        assert not hasattr(q, "InternalFailure")

        class Boom:
            def __float__(self):
                raise failure("raised on purpose")

        print("before", flush=True)
        q.XYCutConfig(Boom())
        print("not reached", flush=True)
        """
    )
    assert result.returncode == -6  # SIGABRT
    assert result.stdout == "before\n"
    assert "Python stack trace below:" in result.stderr
    assert "raised on purpose" in result.stderr
    assert "__float__" in result.stderr


def test_import_fails_cleanly_when_logging_cannot_be_imported() -> None:
    result = run_python(
        """
        import sys
        sys.modules["logging"] = None
        try:
            import _quorlex_core
        except ImportError as e:
            print(str(e))
            print(type(e.__cause__).__name__)
        """
    )
    assert result.returncode == 0, result.stderr
    message, cause = result.stdout.splitlines()
    assert message.startswith("Failed to initialize python logging: ModuleNotFoundError: ")
    assert cause == "ModuleNotFoundError"
