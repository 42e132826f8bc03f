"""Argument binding, conversion errors and the class properties shared by the
module's three classes."""

import gc
import sys
import weakref
from collections.abc import Callable
from typing import Any, NoReturn

import pytest

import _quorlex_core as core
from _quorlex_core import Element, SemanticLabel, XYCutConfig

L = SemanticLabel.Regular
IMMUTABLE_TYPE_FLAG = 1 << 8


# --- class properties -----------------------------------------------------------


def make_instance(cls: type) -> Element | XYCutConfig | SemanticLabel:
    if cls is Element:
        return Element(1, 0, 0, 1, 1, L)
    if cls is XYCutConfig:
        return XYCutConfig()
    return SemanticLabel.Vision


CLASSES = [Element, SemanticLabel, XYCutConfig]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_class_identity(cls: type) -> None:
    assert cls.__module__ == "builtins"
    assert cls.__name__ == cls.__qualname__
    assert getattr(core, cls.__name__) is cls
    assert cls.__flags__ & IMMUTABLE_TYPE_FLAG == 0


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_class_is_final(cls: type) -> None:
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_instances_have_no_dict_and_no_weakref(cls: type) -> None:
    obj = make_instance(cls)
    assert not hasattr(obj, "__dict__")
    with pytest.raises(AttributeError):
        obj.foo = 1  # type: ignore[union-attr]
    with pytest.raises(TypeError, match="cannot create weak reference"):
        weakref.ref(obj)


@pytest.mark.parametrize("cls", [Element, XYCutConfig], ids=lambda c: c.__name__)
def test_identity_equality_and_default_repr(cls: type) -> None:
    a, b = make_instance(cls), make_instance(cls)
    assert a == a
    assert a != b
    assert hash(a) != hash(b)
    assert repr(a).startswith(f"<builtins.{cls.__name__} object at 0x")


def test_registration_order() -> None:
    assert core.__all__[-3:] == ["XYCutConfig", "SemanticLabel", "Element"]


# --- binding messages -----------------------------------------------------------

E = "Element.__new__()"
C = "XYCutConfig.__new__()"
BINDING_ERRORS = [
    # too many positional arguments
    (Element, (1, 0, 0, 1, 1, L, 7), {}, f"{E} takes 6 positional arguments but 7 were given"),
    (XYCutConfig, (1, 2, 3, 4), {}, f"{C} takes from 0 to 3 positional arguments but 4 were given"),
    # keywords
    (Element, (1, 0, 0, 1, 1, L), {"foo": 1}, f"{E} got an unexpected keyword argument 'foo'"),
    (XYCutConfig, (), {"foo": 1}, f"{C} got an unexpected keyword argument 'foo'"),
    (Element, (1, 0, 0, 1, 1, L), {"x1": 1}, f"{E} got multiple values for argument 'x1'"),
    (XYCutConfig, (1,), {"min_cut_threshold": 2}, f"{C} got multiple values for argument 'min_cut_threshold'"),
    # missing required arguments: one, two, three and more names
    (Element, (1, 0, 0, 10, 10), {}, f"{E} missing 1 required positional argument: 'label'"),
    (Element, (1, 0, 0, 10), {}, f"{E} missing 2 required positional arguments: 'y2' and 'label'"),
    (Element, (1, 0, 0), {}, f"{E} missing 3 required positional arguments: 'x2', 'y2', and 'label'"),
    (
        Element,
        (),
        {},
        f"{E} missing 6 required positional arguments: 'id', 'x1', 'y1', 'x2', 'y2', and 'label'",
    ),
    (Element, (), {"x1": 0, "label": L}, f"{E} missing 4 required positional arguments: 'id', 'y1', 'x2', and 'y2'"),
    # the first failing check wins: count, then keywords in call order, then missing
    (Element, (1, 0, 0, 1, 1, L, 7), {"foo": 1}, f"{E} takes 6 positional arguments but 7 were given"),
    (Element, (1,), {"foo": 1, "id": 2}, f"{E} got an unexpected keyword argument 'foo'"),
    (Element, (1,), {"id": 2, "foo": 1}, f"{E} got multiple values for argument 'id'"),
    (Element, (), {"foo": 1}, f"{E} got an unexpected keyword argument 'foo'"),
    # keyword names are case-sensitive and never positional-only
    (Element, (1, 0, 0, 1, 1), {"Label": L}, f"{E} got an unexpected keyword argument 'Label'"),
]


@pytest.mark.parametrize(("cls", "args", "kwargs", "message"), BINDING_ERRORS)
def test_binding_errors(cls: type, args: tuple[Any, ...], kwargs: dict[str, Any], message: str) -> None:
    with pytest.raises(TypeError) as info:
        cls(*args, **kwargs)
    assert type(info.value) is TypeError
    assert str(info.value) == message


def test_function_binding_messages() -> None:
    page = (0, 0, 100, 100)
    cases: list[tuple[tuple[Any, ...], dict[str, Any], str]] = [
        ((), {}, "compute_order() missing 2 required positional arguments: 'elements' and 'page_bounds'"),
        (([],), {}, "compute_order() missing 1 required positional argument: 'page_bounds'"),
        (([], page, None, 4), {}, "compute_order() takes from 2 to 3 positional arguments but 4 were given"),
        (([], page), {"cfg": None}, "compute_order() got an unexpected keyword argument 'cfg'"),
        (([], page), {"elements": []}, "compute_order() got multiple values for argument 'elements'"),
    ]
    for args, kwargs, message in cases:
        with pytest.raises(TypeError) as info:
            core.compute_order(*args, **kwargs)
        assert str(info.value) == message
    assert core.compute_order(page_bounds=page, elements=[], config=None) == []


class Str(str):
    pass


def test_keywords_match_by_string_equality() -> None:
    # Neither a str subclass nor a string built at run time is the interned
    # parameter name, yet both name the parameter.
    built = "".join(["la", "bel"])
    kwargs: dict[str, Any] = {Str("id"): 5, "x1": 1, "y1": 2, "x2": 3, "y2": 4, built: L}
    e = Element(**kwargs)
    assert (e.id, e.x1, e.y1, e.x2, e.y2, e.label) == (5, 1.0, 2.0, 3.0, 4.0, L)
    cfg = XYCutConfig(**{Str("same_row_tolerance"): 2})
    assert cfg.same_row_tolerance == 2.0
    with pytest.raises(TypeError, match=r"got multiple values for argument 'id'$"):
        Element(1, **{Str("id"): 1})  # type: ignore[arg-type]
    with pytest.raises(TypeError, match=r"got an unexpected keyword argument 'idx'$"):
        Element(**{Str("idx"): 1})  # type: ignore[arg-type]


def test_unexpected_keyword_with_unencodable_name() -> None:
    with pytest.raises(TypeError) as info:
        XYCutConfig(**{"\udcff": 1})
    assert str(info.value) == "XYCutConfig.__new__() got an unexpected keyword argument '\udcff'"


# --- reworded conversion errors ---------------------------------------------------


class Raising:
    """Raises `exc` from __float__ and __index__ (with a fresh traceback each
    time, so that raising it again and again does not grow a chain)."""

    def __init__(self, exc: BaseException) -> None:
        self.exc = exc

    def __float__(self) -> NoReturn:
        raise self.exc.with_traceback(None)

    def __index__(self) -> NoReturn:
        raise self.exc.with_traceback(None)


class MyTypeError(TypeError):
    pass


def chained_type_error() -> TypeError:
    try:
        raise ValueError("root cause")
    except ValueError as root:
        try:
            raise TypeError("inner message") from root
        except TypeError as exc:
            return exc


def build_element(position: int, value: Any) -> Element:
    args: list[Any] = [1, 0.0, 0.0, 1.0, 1.0, L]
    args[position] = value
    return Element(*args)


NAMES = ["id", "x1", "y1", "x2", "y2"]


@pytest.mark.parametrize("position", range(5), ids=NAMES)
def test_type_error_is_reworded_with_its_cause(position: int) -> None:
    original = chained_type_error()
    with pytest.raises(TypeError) as info:
        build_element(position, Raising(original))
    assert info.value is not original
    assert type(info.value) is TypeError
    assert str(info.value) == f"argument '{NAMES[position]}': inner message"
    assert info.value.__cause__ is original.__cause__
    assert isinstance(info.value.__cause__, ValueError)


def test_reworded_error_without_cause_has_none() -> None:
    with pytest.raises(TypeError) as info:
        build_element(1, Raising(TypeError("plain")))
    assert str(info.value) == "argument 'x1': plain"
    assert info.value.__cause__ is None


@pytest.mark.parametrize(
    "exc",
    [MyTypeError("subclass"), ValueError("value"), RuntimeError("runtime"), OverflowError("overflow")],
    ids=lambda e: type(e).__name__,
)
@pytest.mark.parametrize("position", [0, 1], ids=["id", "x1"])
def test_other_exceptions_pass_unchanged(exc: Any, position: int) -> None:
    with pytest.raises(type(exc)) as info:
        build_element(position, Raising(exc))
    assert info.value is exc
    assert str(info.value) == str(exc)


def test_setter_rewords_with_attribute_name_and_keeps_cause() -> None:
    cfg = XYCutConfig()
    original = chained_type_error()
    with pytest.raises(TypeError) as info:
        cfg.same_row_tolerance = Raising(original)  # type: ignore[assignment]
    assert str(info.value) == "argument 'same_row_tolerance': inner message"
    assert info.value.__cause__ is original.__cause__
    assert cfg.same_row_tolerance == 10.0


class Unprintable:
    def __str__(self) -> str:
        raise RuntimeError("no text")


def test_unprintable_type_error(monkeypatch: pytest.MonkeyPatch) -> None:
    reported: list[Any] = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)
    inner = TypeError(Unprintable())
    with pytest.raises(TypeError) as info:
        build_element(2, Raising(inner))
    assert str(info.value) == "argument 'y1': <unprintable TypeError object>"
    assert len(reported) == 1
    assert reported[0].object is inner
    assert isinstance(reported[0].exc_value, RuntimeError)


# --- references ---------------------------------------------------------------------


class Index:
    def __init__(self, value: int) -> None:
        self.value = value

    def __index__(self) -> int:
        return self.value

    def __float__(self) -> float:
        return float(self.value)


def test_no_reference_leaks() -> None:
    x = 1234.5678
    big = 10**30
    text = "not a number"
    index = Index(77)
    raising = Raising(chained_type_error())
    labels = [getattr(SemanticLabel, name) for name in ("CrossLayout", "Vision", "Regular")]
    calls: list[tuple[Callable[..., Any], tuple[Any, ...], dict[str, Any]]] = [
        (Element, (index, x, x, big, x, labels[0]), {}),
        (Element, (), {"id": 3, "x1": x, "y1": index, "x2": x, "y2": x, "label": labels[1]}),
        (Element, (big, x, x, x, x, labels[2]), {}),
        (Element, (1, text, x, x, x, labels[2]), {}),
        (Element, (1, x, x, x, raising, labels[2]), {}),
        (Element, (1, x, x, x, x, text), {}),
        (Element, (1, x, x, x, x), {"label": labels[0], "x1": x}),
        (Element, (1, x), {"foo": x}),
        (Element, (x,), {}),
        (XYCutConfig, (x, index), {"same_row_tolerance": x}),
        (XYCutConfig, (x, text), {}),
        (XYCutConfig, (raising,), {}),
        (XYCutConfig, (x, x, x, x), {}),
        (core.compute_order, ([Element(1, 1, 1, 2, 2, labels[2])], (0, 0, 10, 10)), {"config": XYCutConfig(x)}),
        (core.compute_order, ([], (0, 0, 10, 10)), {"elements": []}),
    ]
    watched = [x, big, text, index, raising, *labels, Element, SemanticLabel, XYCutConfig]

    def run(rounds: int) -> None:
        for _ in range(rounds):
            for fn, args, kwargs in calls:
                try:
                    result = fn(*args, **kwargs)
                except (TypeError, OverflowError):
                    continue
                if isinstance(result, Element):
                    assert result.label in labels
                elif isinstance(result, XYCutConfig):
                    result.min_cut_threshold = x
                    assert result.min_cut_threshold == pytest.approx(x)

    run(10)  # warm caches (interned names, method lookups)
    gc.collect()
    before = [sys.getrefcount(obj) for obj in watched]
    run(3000)
    gc.collect()
    after = [sys.getrefcount(obj) for obj in watched]
    assert after == before
