import operator
from typing import Any

import pytest

from _quorlex_core import Element, SemanticLabel

VARIANTS = [
    ("CrossLayout", 0),
    ("HorizontalTitle", 1),
    ("VerticalTitle", 2),
    ("Vision", 3),
    ("Regular", 4),
]


@pytest.mark.parametrize(("name", "value"), VARIANTS)
def test_variant_repr_str_and_int(name: str, value: Any) -> None:
    label = getattr(SemanticLabel, name)
    assert type(label) is SemanticLabel
    assert repr(label) == f"SemanticLabel.{name}"
    assert str(label) == f"SemanticLabel.{name}"
    assert int(label) == value


def test_class_attributes_in_declaration_order() -> None:
    names = [k for k, v in vars(SemanticLabel).items() if type(v) is SemanticLabel]
    assert names == [name for name, _ in VARIANTS]


@pytest.mark.parametrize(("name", "value"), VARIANTS)
def test_element_label_is_the_shared_object(name: str, value: Any) -> None:
    label = getattr(SemanticLabel, name)
    element = Element(value, 0, 0, 1, 1, label)
    assert element.label is label
    assert element.label is element.label
    # The element keeps the variant, not the object it was given.
    assert Element(1, 0, 0, 1, 1, element.label).label is label


def test_labels_compare_by_identity_only() -> None:
    assert SemanticLabel.Vision == SemanticLabel.Vision
    assert SemanticLabel.Vision != SemanticLabel.Regular
    assert (SemanticLabel.Vision == 3) is False  # type: ignore[comparison-overlap]
    assert (SemanticLabel.CrossLayout == 0) is False  # type: ignore[comparison-overlap]
    assert len({label for label in (getattr(SemanticLabel, n) for n, _ in VARIANTS)}) == 5
    with pytest.raises(TypeError):
        SemanticLabel.Vision < SemanticLabel.Regular  # type: ignore[operator]  # noqa: B015


def test_label_is_not_an_index() -> None:
    with pytest.raises(TypeError):
        operator.index(SemanticLabel.Vision)  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        [0, 1, 2, 3][SemanticLabel.Vision]  # type: ignore[call-overload]


def test_cannot_be_instantiated() -> None:
    with pytest.raises(TypeError, match="cannot create 'builtins.SemanticLabel' instances"):
        SemanticLabel()
    with pytest.raises(TypeError):
        type(SemanticLabel.Vision)(3)  # type: ignore[call-arg]


def test_labels_take_no_attributes() -> None:
    with pytest.raises(AttributeError):
        SemanticLabel.Vision.extra = 1  # type: ignore[attr-defined]
    assert not hasattr(SemanticLabel.Vision, "__dict__")


def test_type_has_no_doc() -> None:
    assert SemanticLabel.__doc__ is None
