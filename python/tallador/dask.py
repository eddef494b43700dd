"""The pandas accessors on the workers of a Dask cluster.

A function shipped to a worker that calls ``series.rut.canonical()`` needs
``tallador.pandas`` imported in that worker's process, which nothing there
does by itself.  ``register_accessors(client)`` registers a worker plugin
that imports it on every worker, those that join later included::

    import distributed
    import tallador.dask

    with distributed.Client(cluster) as client:
        tallador.dask.register_accessors(client)
        frame["canonical"] = frame["rut"].map_partitions(lambda s: s.rut.canonical(), meta=("canonical", object))

distributed is imported here only: ``import tallador`` imports neither it,
Dask nor pandas.  Importing this module registers tallador's pickling of
the rs_verify exceptions again, which distributed's import undoes.
"""

from typing import Any

try:
    import distributed
except ImportError as error:  # pragma: no cover - exercised where distributed is missing
    raise ImportError("tallador.dask needs Dask's distributed: pip install distributed", name="distributed") from error

from tallador import _pickling

__all__ = ["AccessorPlugin", "register_accessors"]

# Importing distributed installs tblib's reducers for every exception class
# then defined, rs_verify's among them, which pickle fails on: tallador's
# own are registered again (see tallador._pickling).
_pickling.register()


class AccessorPlugin(distributed.WorkerPlugin):
    """A worker plugin that imports tallador.pandas, registering ``.rut`` and ``.plate``, on its worker."""

    name = "tallador-accessors"  # registered once: a second registration replaces the first

    def setup(self, worker: Any) -> None:
        import tallador.pandas  # noqa: F401  (registers the accessors)


def register_accessors(client: Any) -> None:
    """Registers AccessorPlugin with `client`'s cluster, and imports tallador.pandas here too, where
    the caller's own code uses the accessors."""
    import tallador.pandas  # noqa: F401

    plugin = AccessorPlugin()
    register = getattr(client, "register_plugin", None)
    if register is not None:
        register(plugin)
    else:  # distributed before 2023.9.2
        client.register_worker_plugin(plugin)
