"""Pickling: the rs_verify exceptions and Ppu round-trip to the same class with the
same content, the functions of tallador.rut and tallador.plate by reference, and
all of them cross a process boundary (forkserver, as ProcessPoolExecutor starts
workers by default; Dask's process scheduler)."""

import copy
import multiprocessing
import pickle
from concurrent.futures import ProcessPoolExecutor

import pytest

import tallador
from conftest import run_once_under_leak_check, skip_under_leak_check, third_party
from tallador import _pickling, plate, rut
from test_rs_verify_module import EXCEPTIONS

PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)
PLATES = ["bcd12", " BB1234 ", "BCDF12", "BB0000", "PPPP00", "BCD123", "hjkl23"]


def round_trip(value, protocol=pickle.DEFAULT_PROTOCOL):
    return pickle.loads(pickle.dumps(value, protocol))


def same_plate(a, b):
    fields = ("raw", "normalized", "numeric", "verifier", "complete", "format")
    return (
        type(a) is type(b) and [getattr(a, f) for f in fields] == [getattr(b, f) for f in fields] and repr(a) == repr(b)
    )


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("name", EXCEPTIONS)
def test_every_exception_class_round_trips(rv, name, protocol):
    error = getattr(rv, name)(f"message of {name}")
    loaded = round_trip(error, protocol)
    assert type(loaded) is type(error)
    assert loaded.args == error.args and str(loaded) == str(error)


@pytest.mark.parametrize(
    "call, error_name",
    [
        (lambda rv: rv.Ppu("AB-123"), "UnknownFormat"),
        (lambda rv: rv.ppu_to_numeric("aei123"), "UnknownLetter"),
        (lambda rv: rv.validate_rut(1, ""), "EmptyVerifier"),
        (lambda rv: rv.validate_rut(1, "10"), "InvalidVerifier"),
        (lambda rv: rv.generate(11, 1, 10), "InsufficientRange"),
    ],
)
def test_raised_exceptions_round_trip_with_their_message(rv, call, error_name):
    with pytest.raises(getattr(rv, error_name)) as info:
        call(rv)
    loaded = round_trip(info.value)
    assert type(loaded) is getattr(rv, error_name)
    assert loaded.args == info.value.args


def test_notes_and_copies_are_kept(rv):
    error = rv.InvalidRange("the range is empty")
    error.add_note("while drawing the sample")
    for loaded in (round_trip(error), copy.copy(error), copy.deepcopy(error)):
        assert type(loaded) is rv.InvalidRange
        assert loaded.args == error.args and loaded.__notes__ == ["while drawing the sample"]


def test_classes_of_the_top_level_module_are_the_same_and_pickle_alike(top_level_rs_verify):
    loaded = round_trip(top_level_rs_verify.UnknownFormat("x"))
    assert type(loaded) is top_level_rs_verify.UnknownFormat is tallador.rs_verify.UnknownFormat


class OwnError(tallador.rs_verify.UnknownFormat):
    """A program's own subclass: pickled by its own name, not by the package's reducer."""


def test_a_subclass_pickles_as_itself():
    loaded = round_trip(OwnError("mine"))
    assert type(loaded) is OwnError and loaded.args == ("mine",)


def test_rebuilding_an_unknown_class_is_refused():
    with pytest.raises(pickle.UnpicklingError, match="rs_verify has no exception class 'Ppu'"):
        _pickling.rebuild_error("Ppu", ("x",))


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("text", PLATES)
def test_ppu_round_trips_with_every_form(rv, text, protocol):
    original = rv.Ppu(text)
    assert same_plate(round_trip(original, protocol), original)


def test_ppu_copies(rv):
    original = rv.Ppu(" bcd12")
    for copied in (copy.copy(original), copy.deepcopy(original), round_trip([original, original])[0]):
        assert same_plate(copied, original)


def test_registering_again_changes_nothing(rv):
    _pickling.register()
    assert same_plate(round_trip(rv.Ppu("bcd12")), rv.Ppu("bcd12"))
    assert type(round_trip(rv.EmptyVerifier("e"))) is rv.EmptyVerifier


def public_callables(module):
    """Every function and class of the module's __all__ but Ppu, rs_verify's class,
    whose home is "builtins": its instances pickle, the class does not."""
    return [value for name in module.__all__ if callable(value := getattr(module, name)) and value is not plate.Ppu]


@pytest.mark.parametrize(
    "function",
    [*public_callables(rut), *public_callables(plate)],
    ids=lambda function: f"{function.__module__}.{function.__name__}",
)
def test_functions_and_classes_of_the_public_modules_pickle_by_reference(function):
    for protocol in PROTOCOLS:
        assert round_trip(function, protocol) is function


@pytest.mark.parametrize(
    "error",
    [
        rut.InvalidFormat("f"),
        rut.InvalidLength("l"),
        rut.InvalidChecksum("c"),
        rut.InvalidRut("r"),
        plate.InvalidPlate("p"),
        rut.RutFormatError("e"),
    ],
)
def test_errors_of_the_public_modules_round_trip(error):
    loaded = round_trip(error)
    assert type(loaded) is type(error) and loaded.args == error.args


# Work done in other processes; module-level so that the workers import them by name.


def make_plate(text):
    return tallador.rs_verify.Ppu(text)


def raise_in_worker(text):
    return tallador.rs_verify.normalize_ppu(text)


@pytest.fixture
def forkserver_pool(request):
    """A pool of its own for each test, whose workers the fork server starts: the
    leak check runs such a test once, as its allocations depend on the workers
    and on the pool's own threads."""
    run_once_under_leak_check(request)
    with ProcessPoolExecutor(max_workers=2, mp_context=multiprocessing.get_context("forkserver")) as pool:
        yield pool


def test_a_worker_returns_a_ppu(forkserver_pool, rv):
    assert same_plate(forkserver_pool.submit(make_plate, " bcd12").result(timeout=120), rv.Ppu(" bcd12"))


def test_a_worker_raises_an_rs_verify_exception(forkserver_pool, rv):
    with pytest.raises(rv.UnknownFormat) as info:
        forkserver_pool.submit(raise_in_worker, "AB-123").result(timeout=120)
    assert type(info.value) is rv.UnknownFormat
    assert str(info.value) == "PPU does not match any known format: 'AB-123'."


def test_native_functions_are_shipped_to_a_worker_by_reference(forkserver_pool):
    texts = ["12.345.678-5", "12.345.678-4", None]
    assert list(forkserver_pool.map(rut.is_valid, texts, timeout=120)) == [True, False, False]
    assert list(forkserver_pool.map(plate.is_valid, ["BB-1234", "AB-123"], timeout=120)) == [True, False]
    assert forkserver_pool.submit(rut.validate, "12.345.678-5").result(timeout=120) == "123456785"
    with pytest.raises(rut.InvalidChecksum) as info:
        forkserver_pool.submit(rut.validate, "12.345.678-4").result(timeout=120)
    assert str(info.value) == "the check character of 12345678 is '5', not '4'"
    with pytest.raises(plate.InvalidPlate):
        forkserver_pool.submit(plate.validate, "AB-123").result(timeout=120)


@pytest.fixture(autouse=True)
def registered():
    """The package's reducers in place, whatever an earlier test in this
    process ran: Dask's clients and schedulers install tblib's (see below)."""
    _pickling.register()


@pytest.fixture
def reregister():
    """Registers the package's reducers again after the test.  Dask's process
    scheduler, where tblib is installed, runs tblib.pickling_support.install(),
    which gives every exception class in the process a reducer of tblib's that
    pickles the class by reference, which rs_verify's cannot be; Dask's workers
    import tallador after it, so there the package's reducers win."""
    yield
    _pickling.register()


def test_dask_process_scheduler_ships_tasks_and_results(request, rv, reregister):
    dask = third_party("dask")
    skip_under_leak_check(request, "Dask's process scheduler keeps its worker pool and its caches across runs")
    plates = [dask.delayed(make_plate)(text) for text in PLATES]
    checks = [dask.delayed(rut.is_valid)(text) for text in ("12.345.678-5", "12.345.678-4")]
    failing = dask.delayed(raise_in_worker)("AB-123")
    results = dask.compute(*plates, *checks, scheduler="processes", num_workers=2)
    assert all(same_plate(got, rv.Ppu(text)) for got, text in zip(results, PLATES, strict=False))
    assert results[len(PLATES) :] == (True, False)
    with pytest.raises(rv.UnknownFormat):
        dask.compute(failing, scheduler="processes", num_workers=2)


def test_registering_again_restores_what_tblib_replaced(rv, reregister):
    pickling_support = third_party("tblib.pickling_support")
    pickling_support.install()
    with pytest.raises(pickle.PicklingError):
        pickle.dumps(rv.UnknownFormat("x"))
    _pickling.register()
    assert type(round_trip(rv.UnknownFormat("x"))) is rv.UnknownFormat
