from collections.abc import Callable
from typing import Any

import numpy as np
import numpy.typing as npt
from typing_extensions import Buffer

def reset_log_cache() -> None: ...
def order_reference(
    boxes: npt.NDArray[np.float32] | npt.NDArray[np.float64] | Buffer,
    labels: npt.NDArray[np.uint8] | Buffer | None,
    out: npt.NDArray[np.int64] | Buffer,
    page: tuple[float, float, float, float] | None,
    config: tuple[float, float, float] | None,
    /,
) -> int: ...
def order_density(
    boxes: npt.NDArray[np.float32] | npt.NDArray[np.float64] | Buffer,
    out: npt.NDArray[np.int64] | Buffer,
    /,
) -> int: ...
def page_union(
    boxes: npt.NDArray[np.float32] | npt.NDArray[np.float64] | Buffer, /
) -> tuple[float, float, float, float]: ...
def order_auto(
    boxes: npt.NDArray[np.float32] | npt.NDArray[np.float64] | Buffer,
    out: npt.NDArray[np.int64] | Buffer,
    page: tuple[float, float, float, float] | None,
    roles: npt.NDArray[np.uint8] | Buffer | None,
    blocks: npt.NDArray[np.int64] | Buffer | None = None,
    vertical: bool = False,
    /,
) -> int: ...
def block_unions(values: Buffer, groups: list[list[int]], /) -> list[list[float]]: ...
def pdf_lines(
    functions: tuple[int, int, int, int, int, int, int, int, int],
    textpage: int,
    view: tuple[float, float, float, float, int],
    bmp_facts: bytes | bytearray,
    astral_facts: Callable[[int], int],
    /,
) -> tuple[list[dict[str, Any]], str | None]: ...
def pdf_images(functions: tuple[int, int, int, int, int, int, int], page: int, /) -> list[tuple[float, float, float, float]]: ...
def pdf_place(
    view: tuple[float, float, float, float, int],
    bounds: list[tuple[float, float, float, float]],
    /,
) -> tuple[tuple[float, float], list[list[float]]]: ...
def pdf_roles(
    boxes: list[dict[str, Any]],
    height: float,
    rtl: bool,
    is_number: Callable[[str], object],
    is_marked: Callable[[str], object],
    /,
) -> None: ...
def alto_boxes(body: str, level: int, /) -> list[dict[str, Any]]: ...
def hocr_words(body: str, /) -> list[dict[str, Any]]: ...

PDF_FACTS: dict[str, int]
PDF_UNKNOWN_FACTS: int
RUNNING_HEAD: tuple[float, float]
ROLE_THRESHOLDS: tuple[float, float, float]
