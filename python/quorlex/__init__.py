"""Reading order of the layout boxes of a document page.

``quorlex.order(boxes, labels)`` takes the boxes of one page (a NumPy array or
lists, with the class names of any common layout detector) and returns their
indices in reading order. The core classes `Element`, `SemanticLabel` and
`XYCutConfig` come from ``_quorlex_core``; importing this package makes them
picklable.

The other public names are imported on first use (module ``__getattr__``),
so that a program that needs only some of them, the command line above all,
does not load NumPy, PDFium or the drawing code before it needs them.
"""

from __future__ import annotations

import importlib
from typing import TYPE_CHECKING, Any

from _quorlex_core import Element, SemanticLabel, XYCutConfig
from _quorlex_core import reset_log_cache as _reset_core_log_cache

from . import _native, _pickle

if TYPE_CHECKING:
    from ._direction import to_left_to_right
    from ._labels import LABEL_NAMES, LABEL_ROLES, ROLES, normalize_label_name
    from ._order import order, page_bounds
    from ._batch import order_pages
    from ._text import text
    from .formats import LayoutError, load_pages

    __version__: str

__all__ = [
    "__version__",
    "Element",
    "SemanticLabel",
    "XYCutConfig",
    "LABEL_NAMES",
    "LABEL_ROLES",
    "ROLES",
    "normalize_label_name",
    "order",
    "page_bounds",
    "to_left_to_right",
    "reset_log_cache",
    "order_pages",
    "text",
    "load_pages",
    "LayoutError",
]

#: The module of each public name imported on first use.
_LAZY = {
    "to_left_to_right": "._direction",
    "LABEL_NAMES": "._labels",
    "LABEL_ROLES": "._labels",
    "ROLES": "._labels",
    "normalize_label_name": "._labels",
    "order": "._order",
    "page_bounds": "._order",
    "order_pages": "._batch",
    "text": "._text",
    "load_pages": ".formats",
    "LayoutError": ".formats",
}


def _installed_version() -> str:
    # importlib.metadata is slow to import, so the version is looked up when asked for.
    from importlib.metadata import PackageNotFoundError, version

    try:
        return version("quorlex")  # pyproject.toml is its one source
    except PackageNotFoundError:  # imported from a source tree that was never installed
        return "unknown"


def __getattr__(name: str) -> Any:
    if name == "__version__":
        value: Any = _installed_version()
    elif name in _LAZY:
        value = getattr(importlib.import_module(_LAZY[name], __name__), name)
    else:
        value = _submodule(name)
    globals()[name] = value  # found by plain look-up from now on
    return value


def _submodule(name: str) -> Any:
    # A module of the package (quorlex.formats, say), there as an attribute as after an import of it.
    if name.isidentifier() and not name.startswith("__"):
        try:
            return importlib.import_module(f".{name}", __name__)
        except ModuleNotFoundError as exc:
            if exc.name != f"{__name__}.{name}":
                raise
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__() -> list[str]:
    return sorted(set(globals()) | set(__all__))


def reset_log_cache() -> None:
    """Make the native code notice a changed `logging` configuration.

    Both native modules (``_quorlex_core`` and the package's array module)
    cache the level of each of their loggers (``quorlexy``,
    ``quorlexy.paper``, ``quorlexy.pelorin``); call this after changing those
    levels so that more verbose levels take effect. It empties both caches.

    Returns
    -------
    None
    """
    _reset_core_log_cache()
    _native.reset_log_cache()


_pickle.register()
