"""The bulk work of tallador.cli."""

from collections.abc import Callable
from typing import Literal, Protocol, type_check_only

def check_ruts(fd: int, column: int | str | None, report: Callable[[int, str | bytes, str | None], object],
               threads: int | None = None, progress: Callable[[int, int], object] | None = None,
               delimiter: str | None = None) -> int:
    """Reads fd to its end and calls report(line, text, reason) for each line that is not a valid RUT;
    a regular file on `threads` threads (None: automatic), progress(bytes, lines) after each block;
    CSV fields separated by `delimiter` (None: the header tells)."""
def read_lines(fd: int, report: Callable[[int, str | bytes, str | None], object]) -> int:
    """Reads fd to its end and calls report(line, text, reason) for each non-blank line: reason None
    for a line to take, else why it cannot be (not UTF-8: text is its bytes; too long: its start)."""

@type_check_only
class _NormalizeSink(Protocol):
    """Where normalize_lines sends each block it rewrote and the lines it left as they were."""

    def report(self, line: int, text: str | bytes, reason: str | None, /) -> object: ...
    def write(self, data: bytes, /) -> object: ...

def normalize_lines(fd: int, column: int | str | None, form: Literal["canonical", "dotted", "hyphen"],
                    sink: _NormalizeSink, threads: int | None = None,
                    progress: Callable[[int, int], object] | None = None, delimiter: str | None = None) -> int:
    """Reads fd to its end and calls sink.write(bytes) with each block, every valid RUT in form, and
    sink.report(line, text, reason) for each line left as it was."""
def normalize_rut(text: str, form: Literal["canonical", "dotted", "hyphen"]) -> str | None:
    """The RUT written in text in form, or None when it is not a valid RUT."""
