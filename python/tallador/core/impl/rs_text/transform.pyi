"""The native loops of tallador.rut.canonical_many, format_many, compact_many,
calc_check_digit_many, join_many and split_many, of tallador.plate.normalize_many
and of the pandas accessors: each item's form or number, None (or an Arrow null)
for none.

The Arrow entries return the two capsules of a new Arrow string array
made natively (string, or large_string past 2 GiB of texts), which
pyarrow.array takes through __arrow_c_array__; a stream gives them chunk
by chunk.  The arguments, ``threads`` (the most threads a call uses) too,
are refused as the batch entries refuse them.
"""

from typing import Any

def rut_canonical_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[str | None]:
    """The canonical form of each valid RUT, None for anything else."""

def rut_canonical_objects(values: Any, out: Any, threads: int | None = None) -> None:
    """The canonical forms of a C-contiguous buffer of objects' items, put in the buffer of as many objects out."""

def rut_canonical_numpy_strings(values: Any, threads: int | None = None) -> list[str | None] | None:
    """The canonical forms of a NumPy StringDType array's items in C order;
    None where NumPy offers no string functions."""

def rut_canonical_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The canonical forms of an Arrow string array's items, as the capsules of a new array."""

def rut_canonical_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The canonical forms of each array of an Arrow stream, as the capsules of a new array each."""

def rut_format_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[str | None]:
    """The dotted form of each valid RUT, None for anything else."""

def rut_format_objects(values: Any, out: Any, threads: int | None = None) -> None:
    """The dotted forms of a C-contiguous buffer of objects' items, put in the buffer of as many objects out."""

def rut_format_numpy_strings(values: Any, threads: int | None = None) -> list[str | None] | None:
    """The dotted forms of a NumPy StringDType array's items in C order; None where NumPy offers no string functions."""

def rut_format_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The dotted forms of an Arrow string array's items, as the capsules of a new array."""

def rut_format_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The dotted forms of each array of an Arrow stream, as the capsules of a new array each."""

def rut_compact_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[str | None]:
    """The compact form of each str, None for anything else."""

def rut_compact_objects(values: Any, out: Any, threads: int | None = None) -> None:
    """The compact forms of a C-contiguous buffer of objects' items, put in the buffer of as many objects out."""

def rut_compact_numpy_strings(values: Any, threads: int | None = None) -> list[str | None] | None:
    """The compact forms of a NumPy StringDType array's items in C order;
    None where NumPy offers no string functions."""

def rut_compact_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The compact forms of an Arrow string array's items, as the capsules of a new array."""

def rut_compact_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The compact forms of each array of an Arrow stream, as the capsules of a new array each."""

def plate_normalize_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[str | None]:
    """The normalised plate of each valid plate, None for anything else."""

def plate_normalize_objects(values: Any, out: Any, threads: int | None = None) -> None:
    """The normalised plates of a C-contiguous buffer of objects' items, put in the buffer of as many objects out."""

def plate_normalize_numpy_strings(values: Any, threads: int | None = None) -> list[str | None] | None:
    """The normalised plates of a NumPy StringDType array's items in C order;
    None where NumPy offers no string functions."""

def plate_normalize_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The normalised plates of an Arrow string array's items, as the capsules of a new array."""

def plate_normalize_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The normalised plates of each array of an Arrow stream, as the capsules of a new array each."""

def rut_hyphen_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[str | None]:
    """The hyphen form of each valid RUT, None for anything else."""

def rut_hyphen_objects(values: Any, out: Any, threads: int | None = None) -> None:
    """The hyphen forms of a C-contiguous buffer of objects' items, put in the buffer of as many objects out."""

def rut_hyphen_numpy_strings(values: Any, threads: int | None = None) -> list[str | None] | None:
    """The hyphen forms of a NumPy StringDType array's items in C order; None where NumPy offers no string functions."""

def rut_hyphen_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The hyphen forms of an Arrow string array's items, as the capsules of a new array."""

def rut_hyphen_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The hyphen forms of each array of an Arrow stream, as the capsules of a new array each."""

def rut_verifier_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[str | None]:
    """The verifier of each valid RUT, None for anything else."""

def rut_verifier_objects(values: Any, out: Any, threads: int | None = None) -> None:
    """The verifiers of a C-contiguous buffer of objects' items, put in the buffer of as many objects out."""

def rut_verifier_numpy_strings(values: Any, threads: int | None = None) -> list[str | None] | None:
    """The verifiers of a NumPy StringDType array's items in C order; None where NumPy offers no string functions."""

def rut_verifier_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The verifiers of an Arrow string array's items, as the capsules of a new array."""

def rut_verifier_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The verifiers of each array of an Arrow stream, as the capsules of a new array each."""

def plate_verifier_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[str | None]:
    """The verifier of each valid plate, None for anything else."""

def plate_verifier_objects(values: Any, out: Any, threads: int | None = None) -> None:
    """The verifiers of a C-contiguous buffer of objects' items, put in the buffer of as many objects out."""

def plate_verifier_numpy_strings(values: Any, threads: int | None = None) -> list[str | None] | None:
    """The verifiers of a NumPy StringDType array's items in C order; None where NumPy offers no string functions."""

def plate_verifier_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The verifiers of an Arrow string array's items, as the capsules of a new array."""

def plate_verifier_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The verifiers of each array of an Arrow stream, as the capsules of a new array each."""

def rut_number_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[int | None]:
    """The number of each valid RUT, None for anything else."""

def rut_number_numpy_strings(values: Any, threads: int | None = None) -> list[int | None] | None:
    """The numbers of a NumPy StringDType array's items in C order; None where NumPy offers no string functions."""

def rut_number_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The numbers of an Arrow string array's items, as the capsules of a new int64 array."""

def rut_number_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The numbers of each array of an Arrow stream, as the capsules of a new int64 array each."""

def plate_numeric_list(values: list[object] | tuple[object, ...], threads: int | None = None) -> list[int | None]:
    """The numeric form of each valid plate, None for anything else."""

def plate_numeric_numpy_strings(values: Any, threads: int | None = None) -> list[int | None] | None:
    """The numeric forms of a NumPy StringDType array's items in C order;
    None where NumPy offers no string functions."""

def plate_numeric_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The numeric forms of an Arrow string array's items, as the capsules of a new int64 array."""

def plate_numeric_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The numeric forms of each array of an Arrow stream, as the capsules of a new int64 array each."""

def rut_check_digit_list(
    values: list[int | None] | tuple[int | None, ...], threads: int | None = None
) -> list[str | None]:
    """The verifier of each RUT number (1 to 999999999), None for any other int and for None."""

def rut_check_digit_int64(values: Any, threads: int | None = None) -> list[str | None]:
    """The verifier of each RUT number of a C-contiguous buffer of int64, None for any other."""

def rut_check_digit_arrow(schema: Any, array: Any, threads: int | None = None) -> tuple[Any, Any]:
    """The verifiers of an Arrow integer array's items, as the capsules of a new string array."""

def rut_check_digit_arrow_stream(stream: Any, threads: int | None = None) -> list[tuple[Any, Any]]:
    """The verifiers of each array of an Arrow stream of integers, as the capsules of a new string array each."""

def rut_join_list(
    numbers: Any, verifiers: list[object] | tuple[object, ...], threads: int | None = None
) -> list[str | None]:
    """The canonical form of each (number, verifier) that is a valid RUT, None for any other pair; the numbers
    a list or tuple of int or None, or a C-contiguous buffer of int64."""

def rut_join_arrow(
    numbers_schema: Any, numbers_array: Any, verifiers_schema: Any, verifiers_array: Any, threads: int | None = None
) -> tuple[Any, Any]:
    """The canonical form of each pair of an Arrow integer array and an Arrow string array, as the capsules
    of a new string array."""

def objects_into(values: list[Any], out: Any) -> None:
    """The items of the list values put in the writable buffer of as many objects out (a new NumPy object array)."""
