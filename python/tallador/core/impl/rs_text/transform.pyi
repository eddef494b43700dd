"""The native loops of tallador.rut.canonical_many, format_many, compact_many and
tallador.plate.normalize_many: each item's form, None (or an Arrow null) for none.

The Arrow entries return the two capsules of a new Arrow string array
made natively (string, or large_string past 2 GiB of texts), which
pyarrow.array takes through __arrow_c_array__; a stream gives them chunk
by chunk.  The arguments, ``threads`` (the most threads a call uses) too,
are refused as the batch entries refuse them.
"""

from typing import Any

def rut_canonical_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[str | None]:
    """The canonical form of each valid RUT, None for anything else."""
def rut_canonical_numpy_strings(values: Any, threads: int | None = None) -> list[str | None] | None:
    """The canonical forms of a NumPy StringDType array's items in C order; None where NumPy offers no string functions."""
def rut_canonical_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The canonical forms of an Arrow string array's items, as the capsules of a new array."""
def rut_canonical_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The canonical forms of each array of an Arrow stream, as the capsules of a new array each."""
def rut_format_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[str | None]:
    """The dotted form of each valid RUT, None for anything else."""
def rut_format_numpy_strings(values: Any, threads: int | None = None) -> list[str | None] | None:
    """The dotted forms of a NumPy StringDType array's items in C order; None where NumPy offers no string functions."""
def rut_format_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The dotted forms of an Arrow string array's items, as the capsules of a new array."""
def rut_format_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The dotted forms of each array of an Arrow stream, as the capsules of a new array each."""
def rut_compact_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[str | None]:
    """The compact form of each str, None for anything else."""
def rut_compact_numpy_strings(values: Any, threads: int | None = None) -> list[str | None] | None:
    """The compact forms of a NumPy StringDType array's items in C order; None where NumPy offers no string functions."""
def rut_compact_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The compact forms of an Arrow string array's items, as the capsules of a new array."""
def rut_compact_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The compact forms of each array of an Arrow stream, as the capsules of a new array each."""
def plate_normalize_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[str | None]:
    """The normalised plate of each valid plate, None for anything else."""
def plate_normalize_numpy_strings(values: Any, threads: int | None = None) -> list[str | None] | None:
    """The normalised plates of a NumPy StringDType array's items in C order; None where NumPy offers no string functions."""
def plate_normalize_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The normalised plates of an Arrow string array's items, as the capsules of a new array."""
def plate_normalize_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The normalised plates of each array of an Arrow stream, as the capsules of a new array each."""
