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
    # rs_tallador leaves the capsule in the interpreter's state dict; its first pointer is the class.
    # The dict is borrowed: its address is read, then made an object that holds a reference of its own.
    api = ctypes.pythonapi
    api.PyInterpreterState_Get.restype = ctypes.c_void_p
    api.PyInterpreterState_GetDict.restype, api.PyInterpreterState_GetDict.argtypes = ctypes.c_void_p, [ctypes.c_void_p]
    state = ctypes.cast(api.PyInterpreterState_GetDict(api.PyInterpreterState_Get()), ctypes.py_object).value
    name = b"tallador.core.impl.rs_tallador.shared_classes"
    capsule = state[name.decode()]
    get = api.PyCapsule_GetPointer
    get.restype, get.argtypes = ctypes.POINTER(ctypes.py_object), [ctypes.py_object, ctypes.c_char_p]
    return get(capsule, name)[0]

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


@pytest.mark.parametrize(
    "order",
    [
        ["tallador.core.impl.rs_tallador", "tallador.core.impl.rs_text"],
        ["tallador.core.impl.rs_text", "tallador.core.impl.rs_tallador"],
        ["rs_text"],
        ["rs_verify", "rs_text"],
    ],
)
def test_both_modules_raise_one_class(order):
    run = subprocess.run([sys.executable, "-c", LOAD, *order], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "True rs_verify.InternalFault False\n"


# Executes rs_tallador while the store into sys.modules, its last step, is
# refused; then imports the package as usual.
FAILING_LAST_STEP = """
import importlib.machinery, importlib.util, sys
from pathlib import Path

key = "tallador.core.impl.rs_tallador"
impl = Path(importlib.util.find_spec("tallador").submodule_search_locations[0]) / "core" / "impl"
path = str(next(impl.glob("rs_tallador.*.so")))

class Refusing(dict):
    def __setitem__(self, name, value):
        if name == key + ".rs_verify":
            raise RuntimeError("refused")
        super().__setitem__(name, value)

loader = importlib.machinery.ExtensionFileLoader(key, path)
module = importlib.util.module_from_spec(importlib.util.spec_from_file_location(key, path, loader=loader))
modules, sys.modules = sys.modules, Refusing(sys.modules)
try:
    loader.exec_module(module)
except RuntimeError as error:
    print("failed:", error)
finally:
    sys.modules = modules
print(key + ".rs_verify" in sys.modules, [name for name in vars(module) if not name.startswith("__")])
from tallador.core.impl import rs_tallador, rs_text
print(sys.modules[key + ".rs_verify"] is rs_tallador.rs_verify, rs_text._InternalFault.__qualname__)
"""


def test_an_import_that_fails_at_its_last_step_leaves_no_submodule_and_a_later_one_works():
    run = subprocess.run([sys.executable, "-c", FAILING_LAST_STEP], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["failed: refused", "False ['rs_verify']", "True InternalFault"]
