"""The bulk work of tallador.cli and its standard output."""

from collections.abc import Callable
from typing import Literal, Protocol, final, type_check_only

_Report = Callable[[int, str | bytes, str | None], object]
_Progress = Callable[[int, int], object] | None

def check_ruts(
    fd: int,
    column: int | str | None,
    report: _Report,
    threads: int | None = None,
    progress: _Progress = None,
    delimiter: str | None = None,
) -> int:
    """Reads fd to its end and calls report(line, text, reason) for each line that is not a valid RUT;
    a regular file on `threads` threads (None: automatic), progress(bytes, lines) after each block;
    CSV fields separated by `delimiter` (None: the header tells)."""

def read_lines(fd: int, report: _Report, progress: _Progress = None) -> int:
    """Reads fd to its end and calls report(line, text, reason) for each non-blank line: reason None
    for a line to take, else why it cannot be (not UTF-8: text is its bytes; too long: its start)."""

@type_check_only
class _Writable(Protocol):
    """Where normalize_lines writes each block it rewrote, when it is no Output."""

    def write(self, data: bytes, /) -> object: ...

def normalize_lines(
    fd: int,
    column: int | str | None,
    form: Literal["canonical", "dotted", "hyphen"],
    report: _Report,
    out: Output | _Writable,
    threads: int | None = None,
    progress: _Progress = None,
    delimiter: str | None = None,
) -> int:
    """Reads fd to its end and writes each block, every valid RUT in form, to out (an Output natively),
    calling report(line, text, reason) for each line left as it was."""

def normalize_rut(text: str, form: Literal["canonical", "dotted", "hyphen"]) -> str | None:
    """The RUT written in text in form, or None when it is not a valid RUT."""

def environment_threads() -> tuple[int, tuple[tuple[str, str], ...]]:
    """The thread count that the environment sets (or the automatic one), and (name, words) for each
    variable read that holds no count."""

def ends_in_check_character(text: str) -> bool:
    """Whether text ends in a check character after a hyphen: a whole RUT rather than its number."""

@final
class Output:
    """Whole lines to the file descriptor fd, gathered into large writes."""

    def __new__(cls, fd: int) -> Output: ...
    def write(self, data: bytes | str) -> None:
        """Holds data, writing the whole lines held once they are worth a write (on a terminal at once)."""
    def flush(self) -> None:
        """Writes all that is held."""
    def drop(self) -> None:
        """Forgets what is held, unwritten."""
