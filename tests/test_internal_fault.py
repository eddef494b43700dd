"""One internal-fault class per process, whichever native module is loaded first.

The frame is linked into both extension files; rs_tallador makes the class
and rs_text takes it from there, so the two cannot each make one.
"""

import subprocess
import sys

import pytest

# Prints whether rs_text's class is the one rs_tallador publishes, and its name.
LOAD = """
import ctypes, importlib.machinery, importlib.util, sys
from pathlib import Path

impl = Path(importlib.util.find_spec("tallador").submodule_search_locations[0]) / "core" / "impl"

def load(name, key):
    # From its file, as a top-level module that no package import precedes.
    path = next(impl.glob(f"{name}.*.so"))
    loader = importlib.machinery.ExtensionFileLoader(key, str(path))
    module = importlib.util.module_from_spec(importlib.util.spec_from_file_location(key, path, loader=loader))
    loader.exec_module(module)
    return module

def published():
    capsule = sys.modules["tallador.core.impl.rs_tallador"]._shared_classes
    get = ctypes.pythonapi.PyCapsule_GetPointer
    get.restype, get.argtypes = ctypes.POINTER(ctypes.py_object), [ctypes.py_object, ctypes.c_char_p]
    return get(capsule, b"tallador.core.impl.rs_tallador._shared_classes")[0]

order = sys.argv[1:]
text = None
for step in order:
    if step == "rs_text":
        text = load("rs_text", "rs_text")
    elif step == "rs_verify":
        load("rs_tallador", "rs_verify")
    else:
        __import__(step)
if text is None:
    from tallador.core.impl import rs_text as text
fault = text._InternalFault
from tallador.core.impl import rs_text
print(fault is published() is rs_text._InternalFault, f"{fault.__module__}.{fault.__qualname__}",
      issubclass(fault, Exception))
"""


@pytest.mark.parametrize("order", [
    ["tallador.core.impl.rs_tallador", "tallador.core.impl.rs_text"],
    ["tallador.core.impl.rs_text", "tallador.core.impl.rs_tallador"],
    ["rs_text"],
    ["rs_verify", "rs_text"],
])
def test_both_modules_raise_one_class(order):
    run = subprocess.run([sys.executable, "-c", LOAD, *order], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "True rs_verify.InternalFault False\n"
