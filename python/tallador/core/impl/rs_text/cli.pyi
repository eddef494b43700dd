"""Type stubs of rs_text's namespace ``cli``: the bulk work of tallador.cli."""

from collections.abc import Callable

def check_ruts(fd: int, column: int | str | None, report: Callable[[int, str | bytes, str | None], object]) -> int:
    """Reads fd to its end and calls report(line, text, reason) for each line that is not a valid RUT."""
