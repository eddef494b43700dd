"""Threads: every function and Ppu called from 16 threads at once, and the first import raced in fresh interpreters."""

import json
import subprocess
import sys
import threading

THREADS = 16
ROUNDS = 150

PLATES = [
    "bcd12",
    " BB1234 ",
    "BCDF12",
    "AA1000",
    "DW9999",
    "AB-123",
    "AEI123",
    "QQ1234",
    "",
    "ñBC123",
    "\u3000pppp00\t",
    "B" * 300,
]
RUTS = [(12345678, "5"), (12345678, "4"), (6, "k"), (0, " 0 "), (1, ""), (1, "10"), (2**32 - 1, "0")]
GENERATE = [
    (20, 0, 1000, 7),
    (5, 0, 2**31 - 1, 0),
    (10, 1, 10, 3),
    (0, 1, 10, None),
    (3, 10, 1, None),
    (11, 1, 10, None),
    (1, 0, 10, -1),
]


def outcome(call, *arguments):
    """What a call gives: its result, or its exception's class and message."""
    try:
        return "value", call(*arguments)
    except Exception as error:  # every failure is part of the outcome
        return type(error).__name__, str(error)


def one_round(rv):
    """Every function and Ppu, on good and bad input; the results in a fixed order."""
    results = []
    for plate in PLATES:
        results.append(outcome(rv.normalize_ppu, plate))
        results.append(outcome(rv.ppu_to_numeric, plate))
        results.append(outcome(lambda p: repr(rv.Ppu(p)), plate))
        results.append(outcome(lambda p: rv.Ppu(ppu=p).complete, plate))
    for digits, verifier in RUTS:
        results.append(outcome(rv.calculate_verifier, digits))
        results.append(outcome(rv.validate_rut, digits, verifier))
    for n, low, high, seed in GENERATE:
        results.append(outcome(rv.generate, n, low, high, seed))
    # Unseeded draws differ from call to call; what they must satisfy does not.
    drawn = rv.generate(50, 0, 99)
    values = [r["correlative"] for r in drawn]
    results.append(
        len(set(values)) == 50 and all(rv.calculate_verifier(r["correlative"]) == r["verifier"] for r in drawn)
    )
    return results


def test_threads_agree_with_one_thread(rv):
    expected = one_round(rv)
    barrier = threading.Barrier(THREADS)
    mismatches, failures = [], []

    def work(k):
        try:
            barrier.wait()
            for round_ in range(ROUNDS):
                if one_round(rv) != expected:
                    mismatches.append((k, round_))
        except BaseException as error:  # reported below, with the thread that failed
            failures.append((k, repr(error)))

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        threads = [threading.Thread(target=work, args=(k,)) for k in range(THREADS)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        sys.setswitchinterval(interval)
    assert failures == []
    assert mismatches == []


# A fresh interpreter in which threads import the package module and load
# the same file as top-level rs_verify all at once, so that the classes are
# created while other threads ask for them.  Prints the number of distinct
# sets of class objects that the threads saw, and their errors.
RACE = r"""
import glob, importlib, importlib.machinery, importlib.util, json, os, sys, threading

THREADS = 8
CLASSES = ["Ppu", "PpuException", "UnknownFormat", "InvalidLength", "UnknownLetter", "EmptyLetter",
           "UnknownDigraph", "EmptyDigraph", "ParsingError", "VerifierException", "EmptyVerifier",
           "InvalidVerifier", "UnexpectedComputation", "GenerateException", "InvalidRange", "InvalidInput",
           "InsufficientRange", "UnexpectedGeneration"]
# The file is found without importing the package, whose import loads it.
(package_dir,) = importlib.util.find_spec("tallador").submodule_search_locations
(path,) = glob.glob(os.path.join(package_dir, "core", "impl", "rs_tallador.*.so"))
assert "tallador.core.impl.rs_tallador" not in sys.modules
barrier = threading.Barrier(THREADS)
seen, errors = [None] * THREADS, []

def load_top_level():
    loader = importlib.machinery.ExtensionFileLoader("rs_verify", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_file_location("rs_verify", path, loader=loader))
    loader.exec_module(module)
    return module

def work(k):
    try:
        barrier.wait()
        if k % 2:
            module = importlib.import_module("tallador.core.impl.rs_tallador").rs_verify
        else:
            module = load_top_level()
        seen[k] = tuple(id(getattr(module, name)) for name in CLASSES)
        try:
            module.Ppu("AB-123")
        except module.UnknownFormat:
            pass
    except BaseException as error:
        errors.append(repr(error))

sys.setswitchinterval(1e-6)
threads = [threading.Thread(target=work, args=(k,)) for k in range(THREADS)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(json.dumps({"distinct": len(set(seen)), "errors": errors}))
"""

INTERPRETERS = 6


def test_first_import_raced_from_threads():
    runs = [
        subprocess.Popen([sys.executable, "-c", RACE], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for _ in range(INTERPRETERS)
    ]
    for run in runs:
        out, err = run.communicate(timeout=120)
        assert run.returncode == 0, err
        assert json.loads(out) == {"distinct": 1, "errors": []}


def test_shared_instances_read_from_many_threads(rv):
    plates = [rv.Ppu(p) for p in ("bcd12", " BB1234 ", "BCDF12", "AA1000", "DW9999", "\u3000pppp00\t")]

    def forms():
        return [(p.raw, p.normalized, p.numeric, p.verifier, p.format, p.complete, repr(p)) for p in plates]

    expected = forms()
    reads = []

    def read():
        for _ in range(ROUNDS):
            reads.append(forms())

    threads = [threading.Thread(target=read) for _ in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert len(reads) == THREADS * ROUNDS
    assert all(read == expected for read in reads)
