"""Attributes of a module, and modules, that are imported when first read.

tallador.rut and tallador.plate offer functions that live in modules which
need typing (the bulk functions' overloads, Rut's NamedTuple): importing
them with the package would double the time ``import tallador`` takes, so
each is imported when it is first read, as ``rut.is_valid_many``, by
``from tallador.rut import is_valid_many`` or by pickle, and then kept in
the module.  ``dir()`` lists them all along.  The command line holds the
modules that only some of its commands use as LazyModule stand-ins.
"""

import sys

__all__ = ["LazyModule", "lazy_attributes"]


def lazy_attributes(module: str, sources: dict[str, tuple[str, str]]) -> tuple[object, object]:
    """The ``__getattr__`` and ``__dir__`` of the module named `module`.

    `sources` maps each lazy attribute to the module and the name it is
    imported from: ``{"Rut": ("tallador._records", "Rut")}``.
    """

    def __getattr__(name: str) -> object:  # noqa: N807 - the module's hook, by its name
        try:
            source, attribute = sources[name]
        except KeyError:
            raise AttributeError(f"module {module!r} has no attribute {name!r}") from None
        __import__(source)
        value = getattr(sys.modules[source], attribute)
        setattr(sys.modules[module], name, value)
        return value

    def __dir__() -> list[str]:  # noqa: N807 - the module's hook, by its name
        return sorted({*vars(sys.modules[module]), *sources})

    for function in (__getattr__, __dir__):  # the module's own, as its other functions are
        function.__module__ = module
        function.__qualname__ = function.__name__
    return __getattr__, __dir__


class LazyModule:
    """Stands for the module `name` in the globals `namespace` until one of
    its attributes is first read; the module then takes its place there, so
    later reads cost nothing more."""

    def __init__(self, name: str, namespace: dict[str, object]) -> None:
        self._name = name
        self._namespace = namespace

    def __getattr__(self, attribute: str) -> object:
        __import__(self._name)
        module = sys.modules[self._name]
        self._namespace[self._name] = module
        return getattr(module, attribute)
