"""Pickling of the core's classes, registered with `copyreg`.

The classes of ``_quorlex_core`` have no pickle support of their own; these
reducers rebuild each object from its public values. Coordinates and
configuration values are 32-bit floats widened to Python floats, so they come
back bit for bit; a `SemanticLabel` comes back as the shared object of its
variant.
"""

from __future__ import annotations

import copyreg
from collections.abc import Callable

from _quorlex_core import Element, SemanticLabel, XYCutConfig

from ._labels import VARIANTS

__all__ = ["register"]


def semantic_label(value: int) -> SemanticLabel:
    """Return the shared `SemanticLabel` object of variant number `value`."""
    return VARIANTS[value]


def element(id: int, x1: float, y1: float, x2: float, y2: float, label: SemanticLabel) -> Element:
    """Return ``Element(id, x1, y1, x2, y2, label)`` (the class itself cannot be
    pickled by reference: its ``__module__`` is ``builtins``)."""
    return Element(id, x1, y1, x2, y2, label)


def xy_cut_config(min_cut_threshold: float, histogram_resolution_scale: float, same_row_tolerance: float) -> XYCutConfig:
    """Return ``XYCutConfig`` with these three values."""
    return XYCutConfig(min_cut_threshold, histogram_resolution_scale, same_row_tolerance)


def _reduce_label(label: SemanticLabel) -> tuple[Callable[[int], SemanticLabel], tuple[int]]:
    return semantic_label, (int(label),)


def _reduce_element(e: Element) -> tuple[Callable[..., Element], tuple[int, float, float, float, float, SemanticLabel]]:
    return element, (e.id, e.x1, e.y1, e.x2, e.y2, e.label)


def _reduce_config(c: XYCutConfig) -> tuple[Callable[..., XYCutConfig], tuple[float, float, float]]:
    return xy_cut_config, (c.min_cut_threshold, c.histogram_resolution_scale, c.same_row_tolerance)


def register() -> None:
    """Register the reducers of `Element`, `SemanticLabel` and `XYCutConfig`."""
    copyreg.pickle(SemanticLabel, _reduce_label)
    copyreg.pickle(Element, _reduce_element)
    copyreg.pickle(XYCutConfig, _reduce_config)
