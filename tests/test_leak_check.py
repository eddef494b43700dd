"""The leak check (leak_check.py, the deep checks' plugin) over tests of its own,
in a pytest process under this debug interpreter: a test that keeps a reference
or a memory block on every run fails, one whose garbage is collected passes,
before and after the full collections that come every FULL_COLLECTION_EVERY
tests, and after a test that hypothesis drives, which runs unfrozen."""

import os
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

import leak_check

HEADER = """
import ctypes

import pytest
from hypothesis import given, strategies

KEPT = []
PyMem_Malloc = ctypes.pythonapi.PyMem_Malloc
PyMem_Malloc.restype = ctypes.c_void_p


class Node:
    pass
"""

# Run first, then again after the fillers (past a full collection) and after the test that hypothesis drives.
PROBES = """
def test_keeps_a_reference_{when}():
    KEPT.append(object())


def test_keeps_a_block_{when}():
    PyMem_Malloc(64)


def test_keeps_a_cycle_{when}():
    node = Node()
    node.me = node
    KEPT.append(node)


def test_leaves_cycles_to_collect_{when}():
    node = Node()
    node.me = node
"""

BETWEEN = """
@pytest.mark.parametrize("run", range({fillers}))
def test_filler(run):
    node = Node()
    node.me = node


@given(strategies.integers())
def test_driven_by_hypothesis(number):
    KEPT.append(number)
"""

LEAKING = {
    "test_keeps_a_reference": "references leak",
    "test_keeps_a_block": "memory blocks leak",
    "test_keeps_a_cycle": "references leak",
}


def outcomes(report):
    """{test name: its failure message, or None where it passed}, from a JUnit report."""
    found = {}
    for case in ET.parse(report).getroot().iter("testcase"):
        failure = case.find("failure")
        found[case.get("name")] = None if failure is None else failure.get("message")
    return found


@pytest.mark.skipif(
    not hasattr(sys, "gettotalrefcount"), reason="the leak check needs a debug build of the interpreter"
)
def test_leaks_fail_and_collected_garbage_passes_through_every_collection(tmp_path):
    fillers = leak_check.FULL_COLLECTION_EVERY + 10
    probes = HEADER + PROBES.format(when="first") + BETWEEN.format(fillers=fillers) + PROBES.format(when="later")
    (tmp_path / "test_probes.py").write_text(probes)
    env = dict(
        os.environ,
        PYTHONPATH=os.pathsep.join([str(Path(leak_check.__file__).parent), os.environ.get("PYTHONPATH", "")]),
    )
    subprocess.run(
        [
            sys.executable,
            "-m",
            "pytest",
            "-q",
            "-p",
            "no:cacheprovider",
            "-p",
            "leak_check",
            "--leak-check",
            "--junit-xml",
            str(tmp_path / "report.xml"),
            "test_probes.py",
        ],
        cwd=tmp_path,
        env=env,
        capture_output=True,
        check=False,
    )
    found = outcomes(tmp_path / "report.xml")
    assert len(found) == 2 * 4 + fillers + 1
    for when in ("first", "later"):
        for name, message in LEAKING.items():
            assert message in (found[f"{name}_{when}"] or ""), (name, when, found[f"{name}_{when}"])
        assert found[f"test_leaves_cycles_to_collect_{when}"] is None
    assert found["test_driven_by_hypothesis"] is None
    assert not [name for name, message in found.items() if name.startswith("test_filler") and message]
