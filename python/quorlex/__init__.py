"""Reading order of the layout boxes of a document page.

``quorlex.order(boxes, labels)`` takes the boxes of one page (a NumPy array or
lists, with the class names of any common layout detector) and returns their
indices in reading order. The core classes `Element`, `SemanticLabel` and
`XYCutConfig` come from ``_quorlex_core``; importing this package makes them
picklable.
"""

from importlib.metadata import PackageNotFoundError as _PackageNotFoundError
from importlib.metadata import version as _version

from _quorlex_core import Element, SemanticLabel, XYCutConfig
from _quorlex_core import reset_log_cache as _reset_core_log_cache

from . import _native, _pickle
from ._direction import to_left_to_right
from ._labels import LABEL_NAMES, LABEL_ROLES, ROLES, normalize_label_name
from ._order import order, page_bounds
from ._batch import order_pages
from ._text import text
from .formats import LayoutError, load_pages

try:
    #: The installed package's version (pyproject.toml is its one source).
    __version__ = _version("quorlex")
except _PackageNotFoundError:  # imported from a source tree that was never installed
    __version__ = "unknown"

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
