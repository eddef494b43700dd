"""The slots of NumPy's C-API table that rs_text reads by number (numpy_api.hpp,
written by hand so that the build needs no NumPy), against the numbers of NumPy's
own generated headers, where NumPy is installed with them."""

import re
from pathlib import Path

import pytest

from conftest import third_party

numpy = third_party("numpy")

SOURCE = Path(__file__).resolve().parents[1] / "verify" / "src" / "lib" / "rs_text" / "numpy_api.hpp"
HEADERS = Path(numpy.get_include()) / "numpy"


def declared_slots():
    """{NumPy's name: slot} of the constants of numpy_api.hpp's block "Slots of the table.", each named by
    its comment; every constant of the block is read."""
    block = SOURCE.read_text().split("// Slots of the table.\n", 1)[1].split("\n\n", 1)[0]
    declared = re.findall(r"std::size_t k\w+ = ([\d +]+);\s*// (?:the class )?&?(\w+)", block)
    assert len(declared) == block.count("inline constexpr") > 0
    return {name: sum(int(term) for term in value.split("+")) for value, name in declared}


def header_slots():
    """{name: slot} of every entry of NumPy's table as its headers define them."""
    text = "".join((HEADERS / name).read_text() for name in ("__multiarray_api.h", "_public_dtype_api_table.h"))
    slots = {name: int(slot) for name, slot in re.findall(r"#define (\w+) \\?\s*\([^#]*?PyArray_API\[(\d+)\]\)", text)}
    for name, base, slot in re.findall(r"#define (\w+) \([^#]*?\(PyArray_API \+ (\d+)\)\[(\d+)\]\)", text):
        slots[name] = int(base) + int(slot)
    return slots


def header_define(name):
    """The value of a numeric #define of NumPy's configuration headers."""
    text = "".join((HEADERS / header).read_text() for header in ("_numpyconfig.h", "numpyconfig.h"))
    return int(re.search(rf"#define {name} (0x[0-9A-Fa-f]+)", text)[1], 16)


@pytest.fixture(scope="module", autouse=True)
def headers():
    if not (HEADERS / "__multiarray_api.h").exists():
        pytest.skip(f"NumPy {numpy.__version__} is installed without its C headers (Debian: python3-numpy-dev)")


def test_each_slot_read_by_number_is_numpys_own():
    declared = declared_slots()
    defined = header_slots()
    assert {name: defined.get(name) for name in declared} == declared


def test_the_versions_are_numpys_own():
    source = SOURCE.read_text()
    versions = dict(re.findall(r"unsigned (k\w+Version) = (0x[0-9A-Fa-f]+);", source))
    assert int(versions["kAbiVersion"], 16) == header_define("NPY_ABI_VERSION")
    assert int(versions["kStringsFeatureVersion"], 16) == header_define("NPY_2_0_API_VERSION")
