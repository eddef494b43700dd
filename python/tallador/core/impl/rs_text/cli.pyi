"""The bulk work of tallador.cli."""

from collections.abc import Callable

def check_ruts(fd: int, column: int | str | None, report: Callable[[int, str | bytes, str | None], object]) -> int:
    """Reads fd to its end and calls report(line, text, reason) for each line that is not a valid RUT."""
def read_lines(fd: int, report: Callable[[int, str | bytes, str | None], object]) -> int:
    """Reads fd to its end and calls report(line, text, reason) for each non-blank line: reason None
    for a line to take, else why it cannot be (not UTF-8: text is its bytes; too long: its start)."""
