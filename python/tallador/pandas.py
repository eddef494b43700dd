"""RUTs in pandas: importing this module registers a ``.rut`` accessor on
every Series::

    >>> import pandas as pd
    >>> import tallador.pandas
    >>> s = pd.Series(["12.345.678-5", "012345678-5", "12.345.678-4", None], dtype="string")
    >>> s.rut.is_valid().tolist()
    [True, True, False, False]
    >>> s.rut.canonical().tolist()
    ['123456785', '123456785', <NA>, <NA>]
    >>> s.rut.format().tolist()
    ['12.345.678-5', '12.345.678-5', <NA>, <NA>]

Each method is the bulk function of tallador.rut over the Series
(``is_valid_many``, ``canonical_many``, ``format_many``): the result has
the Series' index and name; a missing value is False or missing.  Each
takes the bulk function's keyword ``threads``, the most threads it uses
(None: the automatic count).  pandas is needed only here: the rest of
tallador does not import it.
"""

from typing import Any

try:
    import pandas  # type: ignore[import-untyped]
except ImportError as error:  # pragma: no cover - exercised where pandas is missing
    raise ImportError("tallador.pandas needs pandas: pip install pandas") from error

from tallador._batch import rut_is_valid_many
from tallador._transform import rut_canonical_many, rut_format_many

__all__ = ["RutAccessor"]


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

    def format(self, *, threads: int | None = None) -> Any:
        """A Series of the dotted form of each valid RUT ("12.345.678-5"), missing for anything else."""
        return rut_format_many(self._series, threads=threads)
