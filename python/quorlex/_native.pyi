from typing_extensions import Buffer

def reset_log_cache() -> None: ...
def order_reference(
    boxes: Buffer,
    labels: Buffer,
    out: Buffer,
    page: tuple[float, float, float, float],
    config: tuple[float, float, float] | None,
    /,
) -> int: ...
def order_density(boxes: Buffer, out: Buffer, /) -> int: ...
