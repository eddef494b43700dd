"""Pickling of the extension's own objects: the rs_verify exceptions and Ppu.

The extension names the home of its exception classes "rs_verify" and that of
Ppu "builtins", and neither is a module that an unpickler can import them
from, so pickle cannot save them by reference.  register() gives each class
a reducer in copyreg's dispatch table, which pickle, copy and the pickler
subclasses of cloudpickle and Dask all consult.  The reducers name the
rebuild functions below, which live in an importable module, so the other
side rebuilds an instance of the very same class.

The package registers them when it is imported, and the extension is only
ever reached through the package, so no caller has to.  One library undoes
it: tblib.pickling_support.install() (which Dask's process scheduler runs
when tblib is installed) gives every exception class then defined a reducer
of its own, which pickles the class by reference and so fails for these.
Dask's workers import tallador after it, so there the package's reducers
win; a process that runs install() after importing tallador and then
pickles rs_verify exceptions calls register() again.
"""

import copyreg

from tallador.core.impl.rs_tallador import rs_verify
from tallador.core.impl.rs_tallador.rs_verify import Ppu

__all__ = ["rebuild_error", "rebuild_plate", "register"]


def _error_classes() -> dict[str, type[Exception]]:
    """The exception classes of rs_verify by name."""
    return {
        name: value
        for name in rs_verify.__all__
        if isinstance(value := getattr(rs_verify, name), type) and issubclass(value, Exception)
    }


_ERRORS = _error_classes()

TYPE_CHECKING = False  # not typing's, which the import of tallador does without
if TYPE_CHECKING:
    from collections.abc import Callable
    from typing import Any

type _ErrorReduction = tuple[
    Callable[[str, tuple[Any, ...]], Exception], tuple[str, tuple[Any, ...]], dict[str, Any] | None
]
type _PlateReduction = tuple[Callable[[str], Ppu], tuple[str]]


def rebuild_error(name: str, args: "tuple[Any, ...]") -> Exception:
    """The exception rs_verify.<name> made again from its arguments (its message).

    pickle calls it when it loads an rs_verify exception.
    """
    try:
        error_class = _ERRORS[name]
    except KeyError:
        # Imported here: pickle itself would add 1.8 ms to every import of tallador.
        from pickle import UnpicklingError

        raise UnpicklingError(f"rs_verify has no exception class {name!r}") from None
    return error_class(*args)


def rebuild_plate(raw: str) -> Ppu:
    """The Ppu of a plate written as ``raw``: every form follows from that text.

    pickle calls it when it loads a Ppu.
    """
    return Ppu(raw)


def _reduce_error(error: Exception) -> _ErrorReduction:
    # The state is what BaseException.__reduce__ keeps too: the instance's
    # __dict__, which holds the notes of add_note(), or nothing.
    return rebuild_error, (type(error).__name__, error.args), error.__dict__ or None


def _reduce_plate(plate: Ppu) -> _PlateReduction:
    return rebuild_plate, (plate.raw,)


def register() -> None:
    """Gives every rs_verify exception class and Ppu a reducer in copyreg.

    Registering again changes nothing.  Subclasses that a program derives
    from the exception classes pickle as any class of its own does.
    """
    for error_class in _ERRORS.values():
        copyreg.pickle(error_class, _reduce_error)
    copyreg.pickle(Ppu, _reduce_plate)
