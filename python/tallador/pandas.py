"""RUTs and plates in pandas: importing this module registers a ``.rut``
and a ``.plate`` accessor on every Series::

    >>> import pandas as pd
    >>> import tallador.pandas
    >>> s = pd.Series(["12.345.678-5", "012345678-5", "12.345.678-4", None], dtype="string")
    >>> s.rut.is_valid().tolist()
    [True, True, False, False]
    >>> s.rut.canonical().tolist()
    ['123456785', '123456785', <NA>, <NA>]
    >>> s.rut.format().tolist()
    ['12.345.678-5', '12.345.678-5', <NA>, <NA>]
    >>> s.rut.format(style="hyphen").tolist()
    ['12345678-5', '12345678-5', <NA>, <NA>]
    >>> s.rut.number().tolist(), s.rut.verifier().tolist()
    ([12345678, 12345678, <NA>, <NA>], ['5', '5', <NA>, <NA>])
    >>> p = pd.Series(["bb-1234", "bcd12", "AB-123"])
    >>> p.plate.normalize().tolist(), p.plate.numeric().tolist(), p.plate.verifier().tolist()
    (['BB1234', 'BCD012', None], [5681234, 123012, <NA>], ['2', '3', None])

Each method is a bulk function of tallador.rut or tallador.plate over the
Series: the result has the Series' index and name; a missing value is False
or missing; texts keep the Series' string dtype (else dtype object), numbers
are of dtype ``Int64`` (``int64[pyarrow]`` for a Series backed by Arrow).
Each takes the bulk function's keyword ``threads``, the most threads it uses
(None: the automatic count).  pandas is needed only here: the rest of
tallador does not import it.  On a Dask cluster, the workers import this
module through ``tallador.dask.register_accessors(client)``.
"""

from typing import Any

try:
    import pandas  # type: ignore[import-untyped]
except ImportError as error:  # pragma: no cover - exercised where pandas is missing
    raise ImportError("tallador.pandas needs pandas: pip install pandas", name="pandas") from error

from tallador._batch import plate_is_valid_many, rut_is_valid_many
from tallador._numbers import plate_numeric_many, rut_number_many
from tallador._transform import (
    plate_normalize_many,
    plate_verifier_many,
    rut_canonical_many,
    rut_compact_many,
    rut_format_many,
    rut_verifier_many,
)

__all__ = ["PlateAccessor", "RutAccessor"]


@pandas.api.extensions.register_series_accessor("rut")
class RutAccessor:
    """``series.rut``: the RUTs of a Series of strings, checked or rewritten at once."""

    def __init__(self, series: Any) -> None:
        self._series = series

    def is_valid(self, *, threads: int | None = None) -> Any:
        """A Series of bools: whether each value is a valid RUT (a missing value is False)."""
        return rut_is_valid_many(self._series, threads=threads)

    def canonical(self, *, threads: int | None = None) -> Any:
        """A Series of the canonical form of each valid RUT, missing for anything else."""
        return rut_canonical_many(self._series, threads=threads)

    def compact(self, *, threads: int | None = None) -> Any:
        """A Series of the compact form of each str (as ``compact`` gives it), missing for anything else."""
        return rut_compact_many(self._series, threads=threads)

    def format(self, *, style: str = "dotted", threads: int | None = None) -> Any:
        """A Series of the written form of each valid RUT, missing for anything else: "12.345.678-5", or
        "12345678-5" with ``style="hyphen"``."""
        return rut_format_many(self._series, style=style, threads=threads)

    def number(self, *, threads: int | None = None) -> Any:
        """A Series of dtype Int64: the number of each valid RUT (of its canonical form), missing for anything else."""
        return rut_number_many(self._series, threads=threads)

    def verifier(self, *, threads: int | None = None) -> Any:
        """A Series of the verifier of each valid RUT ("0" to "9" or "K"), missing for anything else."""
        return rut_verifier_many(self._series, threads=threads)


@pandas.api.extensions.register_series_accessor("plate")
class PlateAccessor:
    """``series.plate``: the vehicle plates of a Series of strings, checked or rewritten at once."""

    def __init__(self, series: Any) -> None:
        self._series = series

    def is_valid(self, *, threads: int | None = None) -> Any:
        """A Series of bools: whether each value is a plate (a missing value is False)."""
        return plate_is_valid_many(self._series, threads=threads)

    def normalize(self, *, threads: int | None = None) -> Any:
        """A Series of the normalised plate of each valid plate (what ``validate`` gives), missing for anything else."""
        return plate_normalize_many(self._series, threads=threads)

    def numeric(self, *, threads: int | None = None) -> Any:
        """A Series of dtype Int64: the numeric form of each valid plate, missing for anything else."""
        return plate_numeric_many(self._series, threads=threads)

    def verifier(self, *, threads: int | None = None) -> Any:
        """A Series of the verifier of each valid plate (what ``calc_check_digit`` gives), missing for anything else."""
        return plate_verifier_many(self._series, threads=threads)
