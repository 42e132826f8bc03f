from collections.abc import Sequence
from typing import final

__all__ = [
    "reset_log_cache",
    "compute_order_pelorin",
    "compute_order",
    "compute_order_paper",
    "XYCutConfig",
    "SemanticLabel",
    "Element",
]

def reset_log_cache() -> None: ...
def compute_order_pelorin(
    elements: Sequence[Element],
    page_bounds: tuple[float, float, float, float],
    config: XYCutConfig | None = None,
) -> list[int]: ...
def compute_order(
    elements: Sequence[Element],
    page_bounds: tuple[float, float, float, float],
    config: XYCutConfig | None = None,
) -> list[int]: ...
def compute_order_paper(
    elements: Sequence[Element],
    page_bounds: tuple[float, float, float, float],
    config: XYCutConfig | None = None,
) -> list[int]: ...
@final
class XYCutConfig:
    min_cut_threshold: float
    histogram_resolution_scale: float
    same_row_tolerance: float
    def __new__(
        cls,
        min_cut_threshold: float = 15.0,
        histogram_resolution_scale: float = 0.5,
        same_row_tolerance: float = 10.0,
    ) -> XYCutConfig: ...
@final
class SemanticLabel:
    CrossLayout: SemanticLabel
    HorizontalTitle: SemanticLabel
    VerticalTitle: SemanticLabel
    Vision: SemanticLabel
    Regular: SemanticLabel
    def __int__(self) -> int: ...
@final
class Element:
    @property
    def id(self) -> int: ...
    @property
    def x1(self) -> float: ...
    @property
    def y1(self) -> float: ...
    @property
    def x2(self) -> float: ...
    @property
    def y2(self) -> float: ...
    @property
    def label(self) -> SemanticLabel: ...
    def __new__(
        cls, id: int, x1: float, y1: float, x2: float, y2: float, label: SemanticLabel
    ) -> Element: ...
