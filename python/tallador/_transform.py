"""Many RUTs or plates rewritten in one call: ``canonical_many``,
``format_many`` and ``compact_many``, which tallador.rut offers, and
``normalize_many``, which tallador.plate offers; and the verifier of each
RUT or plate, which the pandas accessors offer.

Each value becomes its form, or None where it has none, never an exception
in the middle of a column:

- ``canonical_many``: the canonical form of a valid RUT, its compact form
  without the number's leading zeros ("012.345.678-5" -> "123456785");
- ``format_many``: the dotted form of the canonical form ("12.345.678-5"),
  or with ``style="hyphen"`` its hyphen form ("12345678-5");
- ``compact_many``: python-stdnum's compact form of any str, None for
  anything that is not a str;
- ``normalize_many``: the normalised plate of a valid plate, what
  ``tallador.plate.validate`` returns ("bcd-12" -> "BCD012");
- ``rut_verifier_many``, ``plate_verifier_many``: the verifier of a valid
  RUT (its canonical form's last character, "0" to "9" or "K") or plate
  (``tallador.plate.calc_check_digit``).

The values are read where they lie, as ``is_valid_many`` reads them, and the
forms come back in the same kind of collection:

- a list or tuple gives a list of str or None;
- a NumPy array of strings (dtype ``U``, ``object`` or ``StringDType``)
  gives a NumPy object array of its shape; a masked item, and a missing
  item of a ``StringDType`` array, is None;
- an Arrow string array (anything with ``__arrow_c_array__``) gives a
  ``pyarrow.StringArray`` made natively, null where None, and a chunked one
  (anything with ``__arrow_c_stream__``) a ``pyarrow.ChunkedArray``, chunk
  for chunk; a dictionary-encoded pyarrow array is read as its strings;
- a pandas Series gives a Series with the same index, of the input's dtype
  where that is a string dtype, otherwise of dtype object.

Arrow arrays are rewritten with the interpreter let go; from 64 Ki values
on, the work is shared among threads of the call's own, as many as the
keyword ``threads`` allows, as for ``is_valid_many``: None (the default) for
the automatic count (the environment's, which is warned of when it holds no
count), 1 for the calling thread alone.
Neither NumPy, pyarrow nor pandas is imported unless the caller hands over
such an object.
"""

from typing import Any, overload

from tallador._bulk import TEXTS, Bulk, run
from tallador._numpy_texts import Readers
from tallador.core.impl.rs_text import transform as _native

__all__ = [
    "plate_normalize_many",
    "plate_verifier_many",
    "rut_canonical_many",
    "rut_compact_many",
    "rut_format_many",
    "rut_verifier_many",
]


def _rewriting(public: str, name: str) -> Bulk:
    """The bulk call of the native rewriting `name` (rut_canonical, ...), which goes by `public`."""
    entry = getattr(_native, f"{name}_list")
    return Bulk(
        public,
        TEXTS,
        entry,
        Readers(entry, getattr(_native, f"{name}_numpy_strings"), objects=getattr(_native, f"{name}_objects")),
        getattr(_native, f"{name}_arrow"),
        getattr(_native, f"{name}_arrow_stream"),
    )


_CANONICAL = _rewriting("canonical_many", "rut_canonical")
_FORMAT = _rewriting("format_many", "rut_format")
_HYPHEN = _rewriting("format_many", "rut_hyphen")
_RUT_VERIFIER = _rewriting("verifier", "rut_verifier")
_PLATE_VERIFIER = _rewriting("verifier", "plate_verifier")
_COMPACT = _rewriting("compact_many", "rut_compact")
_NORMALIZE = _rewriting("normalize_many", "plate_normalize")
# A list or tuple goes straight to its native entry, which checks `threads`
# itself: one call between the caller and the loop (a test of its exact type
# costs a third of isinstance's with a tuple of types; bench/README.md).
_canonical_list = _native.rut_canonical_list
_format_list = _native.rut_format_list
_hyphen_list = _native.rut_hyphen_list
_compact_list = _native.rut_compact_list
_normalize_list = _native.plate_normalize_list


# The array kinds are typed as Any: neither NumPy, pyarrow nor pandas is
# needed to use, or to type-check, a program that passes lists.
@overload
def rut_canonical_many(values: list[Any] | tuple[Any, ...], *, threads: int | None = None) -> list[str | None]: ...
@overload
def rut_canonical_many(values: Any, *, threads: int | None = None) -> Any: ...


def rut_canonical_many(values: Any, *, threads: int | None = None) -> Any:
    """The canonical form of each valid RUT, None for anything else.

        >>> canonical_many(["12.345.678-5", "012.345.678-5", "12.345.678-4", None])
        ['123456785', '123456785', None, None]

    values: a list or tuple, a NumPy array of strings, an Arrow string array
    or chunked array, or a pandas Series; the forms come back in the same
    kind of collection.  Raises TypeError for any other.

    threads: the most threads the call uses, the calling one included
    (None: the automatic count; 1: no thread is started), never more than
    the processors the process may use; TypeError for a non-int (a bool
    too), ValueError below 1.
    """
    kind = type(values)
    if kind is list or kind is tuple:
        return _canonical_list(values, threads)
    return run(values, _CANONICAL, threads)


@overload
def rut_format_many(
    values: list[Any] | tuple[Any, ...], *, style: str = "dotted", threads: int | None = None
) -> list[str | None]: ...
@overload
def rut_format_many(values: Any, *, style: str = "dotted", threads: int | None = None) -> Any: ...


def rut_format_many(values: Any, *, style: str = "dotted", threads: int | None = None) -> Any:
    """The written form of the canonical form of each valid RUT, None for anything else.

        >>> format_many(["123456785", "0720410", "6-k", "1-1"])
        ['12.345.678-5', '72.041-0', '6-K', None]
        >>> format_many(["12.345.678-5", "0720410"], style="hyphen")
        ['12345678-5', '72041-0']

    style: "dotted" (the default, as ``format`` writes it) or "hyphen" (no
    dots, as ``tallador normalize --to hyphen`` writes it); ValueError for
    any other str, TypeError for a non-str.

    values, threads: as for canonical_many.
    """
    list_entry, bulk = _format_style(style)
    kind = type(values)
    if kind is list or kind is tuple:
        return list_entry(values, threads)
    return run(values, bulk, threads)


def _format_style(style: object) -> tuple[Any, Bulk]:
    """The list entry and the bulk call of the written form named `style`."""
    if style == "dotted" and type(style) is str:
        return _format_list, _FORMAT
    if style == "hyphen" and type(style) is str:
        return _hyphen_list, _HYPHEN
    if not isinstance(style, str):
        raise TypeError(f"argument 'style': {type(style).__name__!r} object is not an instance of 'str'")
    raise ValueError(f"argument 'style': 'dotted' or 'hyphen', not {style!r}")


@overload
def rut_compact_many(values: list[Any] | tuple[Any, ...], *, threads: int | None = None) -> list[str | None]: ...
@overload
def rut_compact_many(values: Any, *, threads: int | None = None) -> Any: ...


def rut_compact_many(values: Any, *, threads: int | None = None) -> Any:
    """The compact form of each str, as ``compact`` gives it; None for anything that is not a str.

        >>> compact_many(["12.345.678-k", float("nan"), "x-1"])
        ['12345678K', None, 'X1']

    values, threads: as for canonical_many.
    """
    kind = type(values)
    if kind is list or kind is tuple:
        return _compact_list(values, threads)
    return run(values, _COMPACT, threads)


@overload
def plate_normalize_many(values: list[Any] | tuple[Any, ...], *, threads: int | None = None) -> list[str | None]: ...
@overload
def plate_normalize_many(values: Any, *, threads: int | None = None) -> Any: ...


def plate_normalize_many(values: Any, *, threads: int | None = None) -> Any:
    """The normalised plate of each valid plate (what ``validate`` returns), None for anything else.

        >>> normalize_many(["bcd-12", "BB·1234", "AB-123"])
        ['BCD012', 'BB1234', None]

    values: a list or tuple, a NumPy array of strings, an Arrow string array
    or chunked array, or a pandas Series; the forms come back in the same
    kind of collection.  Raises TypeError for any other.

    threads: the most threads the call uses, the calling one included
    (None: the automatic count; 1: no thread is started), never more than
    the processors the process may use; TypeError for a non-int (a bool
    too), ValueError below 1.
    """
    kind = type(values)
    if kind is list or kind is tuple:
        return _normalize_list(values, threads)
    return run(values, _NORMALIZE, threads)


def rut_verifier_many(values: Any, *, threads: int | None = None) -> Any:
    """The verifier of each valid RUT ("0" to "9" or "K", of its canonical form), None for anything else.

    values, threads: as for canonical_many.
    """
    return run(values, _RUT_VERIFIER, threads)


def plate_verifier_many(values: Any, *, threads: int | None = None) -> Any:
    """The verifier of each valid plate (what ``calc_check_digit`` gives), None for anything else.

    values, threads: as for normalize_many.
    """
    return run(values, _PLATE_VERIFIER, threads)


def _publish(function: Any, module: str, name: str) -> None:
    """Names `function` `name` of `module`, where it is re-exported."""
    for attribute, value in (("__module__", module), ("__name__", name), ("__qualname__", name)):
        setattr(function, attribute, value)


_publish(rut_canonical_many, "tallador.rut", "canonical_many")
_publish(rut_format_many, "tallador.rut", "format_many")
_publish(rut_compact_many, "tallador.rut", "compact_many")
_publish(plate_normalize_many, "tallador.plate", "normalize_many")
