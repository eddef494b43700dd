"""tallador.hypothesis, through the real Hypothesis: every text that ruts() writes, in each
form, is one that validate accepts and canonical turns into the RUT drawn; each kind of
invalid_ruts() is refused with exactly its exception; plates() are valid plates of their
layout; examples shrink to the plainest; the strategy of Rut is registered; bad arguments
are InvalidArgument; and without Hypothesis the module says what is missing."""

import re
import subprocess
import sys
import textwrap

import pytest

from conftest import measures_references_of, skip_under_leak_check, third_party

hypothesis = third_party("hypothesis")

from hypothesis import HealthCheck, find, given, settings, strategies as st  # noqa: E402
from hypothesis.errors import InvalidArgument  # noqa: E402

from tallador import plate, rs_verify, rut  # noqa: E402
from tallador.hypothesis import FORMS, INVALID_KINDS, invalid_ruts, plates, ruts  # noqa: E402
from tallador.rut import Rut  # noqa: E402

# Enough examples to meet every piece of a messy text, without a deadline:
# a debug interpreter draws them slowly.
MANY = settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])

# The forms as written: compact, hyphen and dotted exactly so.
SHAPES = {
    "compact": re.compile(r"[1-9][0-9]{0,8}[0-9K]"),
    "hyphen": re.compile(r"[1-9][0-9]{0,8}-[0-9K]"),
    "dotted": re.compile(r"[1-9][0-9]{0,2}(?:\.[0-9]{3}){0,2}-[0-9K]"),
    "messy": re.compile(r".+", re.DOTALL),
}


def canonical_of(number):
    return f"{number}{rs_verify.calculate_verifier(number)}"


@pytest.mark.parametrize("form", FORMS)
@MANY
@given(data=st.data())
def test_each_form_is_read_back_as_the_rut_drawn(form, data):
    number = data.draw(st.integers(1, 999_999_999), label="number")
    text = data.draw(ruts(forms=form, min_number=number, max_number=number), label="text")
    assert SHAPES[form].fullmatch(text)
    assert rut.is_valid(text)
    assert rut.canonical(text) == canonical_of(number)


@MANY
@given(ruts(forms="messy"))
def test_messy_texts_are_the_same_rut_to_every_reader(text):
    canonical = rut.canonical(text)
    assert rut.validate(text).lstrip("0") == canonical
    assert rut.canonical_many([text]) == [canonical]
    assert rut.is_valid_many([text]) == [True]


@MANY
@given(ruts(min_number=50_000, max_number=60_000))
def test_rut_items_are_ruts_of_the_range(drawn):
    assert type(drawn) is Rut and 50_000 <= drawn.number <= 60_000
    assert drawn.verifier == rs_verify.calculate_verifier(drawn.number)
    assert rut.canonical(str(drawn)) == canonical_of(drawn.number)


@MANY
@given(ruts(forms=["dotted", "compact"]))
def test_several_forms_mix(text):
    assert SHAPES["dotted"].fullmatch(text) or SHAPES["compact"].fullmatch(text)


def test_messy_texts_hold_each_kind_of_mess(request):
    skip_under_leak_check(request, "Hypothesis's caches grow as it explores")
    # Each is found, so the strategy can make it; and each is read back.
    messes = {
        "a blank around": lambda text: text != text.strip(),
        "a lower-case k": lambda text: "k" in text,
        "the CL prefix": lambda text: "CL" in text.upper(),
        "a leading zero": lambda text: rut.validate(text).startswith("0"),
        "a dot or blank inside": lambda text: re.search(r"[0-9][. ][0-9]", text) is not None,
        "a look-alike": lambda text: any(not c.isascii() for c in text.strip()),
    }
    for mess, holds in messes.items():
        found = find(ruts(forms="messy"), holds, settings=settings(max_examples=5000, database=None))
        assert rut.is_valid(found), (mess, found)


@pytest.mark.parametrize("kind", [*INVALID_KINDS, *INVALID_KINDS.values()], ids=str)
@MANY
@given(data=st.data())
def test_each_kind_is_refused_with_exactly_its_exception(kind, data):
    text = data.draw(invalid_ruts(kind))
    error = INVALID_KINDS.get(kind, kind)
    with pytest.raises(rut.InvalidRut) as raised:
        rut.validate(text)
    assert type(raised.value) is error, (text, raised.value)
    assert not rut.is_valid(text)


@MANY
@given(invalid_ruts())
def test_any_kind_is_refused_with_one_of_the_three(text):
    with pytest.raises(rut.InvalidRut) as raised:
        rut.validate(text)
    assert type(raised.value) in set(INVALID_KINDS.values())


@pytest.mark.parametrize("layout", ["LLLNN", "LLLNNN", "LLLLNN", "LLNNNN"])
@MANY
@given(data=st.data())
def test_plates_are_valid_plates_of_their_layout(layout, data):
    text = data.draw(plates(layout))
    assert plate.compact(text) == text
    assert plate.Ppu(text).format == layout


@MANY
@given(plates())
def test_plates_of_any_layout_are_valid(text):
    assert plate.validate(text) == plate.normalize(text)


@pytest.mark.parametrize(
    "strategy, condition, simplest",
    [
        (ruts(), lambda _: True, Rut(1, "9")),
        (ruts(forms="compact"), lambda _: True, "19"),
        (ruts(forms="hyphen"), lambda _: True, "1-9"),
        (ruts(forms="dotted"), lambda _: True, "1-9"),
        (ruts(forms="messy"), lambda _: True, "1-9"),
        (ruts(forms=("dotted", "messy")), lambda _: True, "1-9"),
        (ruts(), lambda drawn: drawn.number > 1000, Rut(1001, "4")),
        (ruts(forms="dotted"), lambda text: len(text) >= 7, "1.000-6"),
        (ruts(min_number=12_345_678), lambda _: True, Rut(12_345_678, "5")),
        (invalid_ruts("checksum"), lambda _: True, "1-0"),
        (invalid_ruts("format"), lambda text: not text.startswith("0"), "A-0"),
        (plates("LLLNN"), lambda _: True, "BBB00"),
        (plates("LLNNNN"), lambda _: True, "AA0000"),
    ],
)
def test_examples_shrink_to_the_plainest(request, strategy, condition, simplest):
    skip_under_leak_check(request, "Hypothesis's caches grow as it explores")
    assert find(strategy, condition, settings=settings(database=None)) == simplest


def test_the_strategy_of_rut_is_registered(request):
    skip_under_leak_check(request, "Hypothesis's caches grow as it explores")

    def annotated(drawn: Rut) -> Rut:
        return drawn

    @MANY
    @given(st.from_type(Rut), st.builds(annotated))
    def check(drawn, built):
        for value in (drawn, built):
            assert type(value) is Rut and rut.canonical(str(value)) == canonical_of(value.number)

    check()
    assert find(st.from_type(Rut), lambda _: True, settings=settings(database=None)) == Rut(1, "9")


@pytest.mark.parametrize(
    "make, message",
    [
        (
            lambda: ruts(forms="plain"),
            "forms must be one or more of 'compact', 'hyphen', 'dotted', 'messy', not 'plain'",
        ),
        (lambda: ruts(forms=[]), "not []"),
        (lambda: ruts(forms=("hyphen", None)), "not ('hyphen', None)"),
        (lambda: ruts(min_number=0), "1 <= min_number <= max_number <= 999999999, not 0 and 999999999"),
        (lambda: ruts(max_number=10**9), "not 1 and 1000000000"),
        (lambda: ruts(min_number=9, max_number=8), "not 9 and 8"),
        (lambda: ruts(min_number=None), "min_number must be an int, not None"),
        (lambda: ruts(max_number=1.5), "max_number must be an int, not 1.5"),
        (lambda: ruts(min_number=True), "min_number must be an int, not True"),
        (lambda: invalid_ruts("wrong"), "kind must be one of 'checksum', 'format', 'length', their classes or None"),
        (lambda: invalid_ruts(ValueError), "not <class 'ValueError'>"),
        (lambda: invalid_ruts(rut.InvalidRut), "not <class 'tallador.rut.InvalidRut'>"),
        (lambda: plates("LLL-NN"), "layout must be one of 'LLLNN', 'LLLNNN', 'LLLLNN', 'LLNNNN' or None, not 'LLL-NN'"),
        (lambda: plates(""), "not ''"),
    ],
)
def test_bad_arguments_are_invalid_argument_naming_them(make, message):
    with pytest.raises(InvalidArgument, match=re.escape(message)):
        make()


def test_nulls_take_the_defaults(request):
    skip_under_leak_check(request, "Hypothesis's caches grow as it explores")
    quick = settings(database=None, max_examples=50)
    assert type(find(ruts(forms=None), lambda _: True, settings=quick)) is Rut
    assert not rut.is_valid(find(invalid_ruts(None), lambda _: True, settings=quick))
    assert plate.is_valid(find(plates(None), lambda _: True, settings=quick))


def test_without_hypothesis_the_module_says_what_is_missing():
    script = textwrap.dedent("""
        import sys
        sys.modules["hypothesis"] = None
        import tallador
        try:
            import tallador.hypothesis
        except ImportError as error:
            print(error.name.partition(".")[0])
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout) == (0, "hypothesis\n"), done.stderr


def test_every_form_is_one_rut_to_pydantic(request):
    skip_under_leak_check(request, "Hypothesis's caches grow as it explores")
    pydantic = third_party("pydantic")
    measures_references_of(request, third_party("pydantic_core")._pydantic_core)
    from tallador.pydantic import Rut as RutField

    field = pydantic.TypeAdapter(RutField)

    @MANY
    @given(ruts(forms=FORMS))
    def check(text):
        assert field.validate_python(text) == rut.canonical(text)

    check()
