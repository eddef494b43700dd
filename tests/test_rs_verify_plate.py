"""Plates: normalize_ppu, ppu_to_numeric and the Ppu class, against the module's rules."""

import itertools
import string
import weakref

import pytest
from hypothesis import given, settings, strategies as st

import plate_model as model

ALL_WHITE_SPACE = "".join(sorted(model.WHITE_SPACE))
LOOK_ALIKES = ["\u200b", "\ufeff", "\u180e", "\u2060", "\x1c", "\x1f"]


@pytest.mark.parametrize(
    "text, normalized",
    [
        ("bcd12", "BCD012"),
        ("BCD012", "BCD012"),
        (" hjkl23\t", "HJKL23"),
        ("bb1234", "BB1234"),
        ("\xa0BCD123\u3000", "BCD123"),
        ("AEI123", "AEI123"),
        (ALL_WHITE_SPACE + "xm1234" + ALL_WHITE_SPACE, "XM1234"),
    ],
)
def test_normalize_ppu(rv, text, normalized):
    assert rv.normalize_ppu(text) == normalized
    assert rv.normalize_ppu(normalized) == normalized


@pytest.mark.parametrize(
    "text, shown",
    [
        ("AB-123", "AB-123"),
        ("BCD 12", "BCD 12"),
        ("BB.1234", "BB.1234"),
        ("BBB1234", "BBB1234"),
        ("", ""),
        (" \t ", ""),
        ("ñBC123", "ñBC123"),
        ("B1C234", "B1C234"),
        ("ABCD1E", "ABCD1E"),
        ("12BCD3", "12BCD3"),
        ("abc1", "ABC1"),
        ("ABCDEFG", "ABCDEFG"),
        ("BCD1２", "BCD1２"),
        ("bcd12\U0001f697", "BCD12\U0001f697"),
        *((c + "BCD12", c + "BCD12") for c in LOOK_ALIKES),
        ("BC'12", "BC'12"),
    ],
)
def test_unknown_format(rv, text, shown):
    message = f"PPU does not match any known format: '{shown}'."
    for call in (rv.normalize_ppu, rv.ppu_to_numeric, rv.Ppu):
        with pytest.raises(rv.UnknownFormat) as info:
            call(text)
        assert info.value.args == (message,)


@pytest.mark.parametrize(
    "text, number",
    [
        ("BB1234", 5681234),
        (" bb1234 ", 5681234),
        ("XM1234", 3611234),
        ("DW9999", 5829999),
        ("AA1000", 11000),
        ("BC1234", 151234),
        ("BCD123", 123123),
        ("bcdf12", 123412),
        ("PBC123", 12123),
        ("PPPP00", 0),
        ("BCD12", 12312),
    ],
)
def test_ppu_to_numeric(rv, text, number):
    assert rv.ppu_to_numeric(text) == number


def test_every_digraph_has_its_code(rv):
    for code, digraph in enumerate(model.DIGRAPHS, start=1):
        assert rv.ppu_to_numeric(digraph + "0042") == code * 10000 + 42
        assert rv.ppu_to_numeric(digraph.lower() + "0042") == code * 10000 + 42


def test_digraphs_without_code(rv):
    missing = {a + b for a, b in itertools.product(string.ascii_uppercase, repeat=2)} - set(model.DIGRAPHS)
    assert len(missing) == 94 and {"AO", "EI", "GG", "MM", "PR", "QQ", "XO"} <= missing
    for digraph in sorted(missing):
        with pytest.raises(rv.UnknownDigraph) as info:
            rv.ppu_to_numeric(digraph.lower() + "1234")
        assert str(info.value) == f"Unknown digraph: '{digraph}'."


@pytest.mark.parametrize("text, letter", [("AEI123", "A"), ("BCE123", "E"), ("BAE123", "A"), ("bcdm12", "M")])
def test_unknown_letter(rv, text, letter):
    for call in (rv.ppu_to_numeric, rv.Ppu):
        with pytest.raises(rv.UnknownLetter) as info:
            call(text)
        assert str(info.value) == f"Unknown letter: '{letter}'."


@pytest.mark.parametrize(
    "text, normalized, numeric, verifier, layout",
    [
        ("bcd12", "BCD012", 123012, "3", "LLLNN"),
        (" BB1234 ", "BB1234", 5681234, "2", "LLNNNN"),
        ("BCDF12", "BCDF12", 123412, "9", "LLLLNN"),
        ("BB0000", "BB0000", 5680000, "K", "LLNNNN"),
        ("PPPP00", "PPPP00", 0, "0", "LLLLNN"),
        ("BCD123", "BCD123", 123123, "5", "LLLNNN"),
        ("AA1000", "AA1000", 11000, "0", "LLNNNN"),
        ("BCD012", "BCD012", 123012, "3", "LLLNNN"),
    ],
)
def test_ppu_attributes(rv, text, normalized, numeric, verifier, layout):
    plate = rv.Ppu(text)
    assert (plate.raw, plate.normalized, plate.numeric, plate.verifier, plate.format) == (
        text,
        normalized,
        numeric,
        verifier,
        layout,
    )
    assert plate.complete == f"{normalized}-{verifier}"
    assert rv.Ppu(ppu=text).complete == plate.complete


def test_ppu_repr_inserts_values_verbatim(rv):
    plate = rv.Ppu("bcd12")
    expected = (
        "Ppu(raw='bcd12', normalized='BCD012', numeric='123012', verifier='3', complete='BCD012-3', format='LLLNN')"
    )
    assert repr(plate) == str(plate) == expected
    assert repr(rv.Ppu("\tbcd12\u3000")).startswith("Ppu(raw='\tbcd12\u3000', normalized='BCD012'")


def test_ppu_repr_for_every_raw_length_and_layout(rv):
    # Raw texts of 5 to 400 bytes (inline and heap buffers, every short-copy width), the four layouts,
    # numeric forms of 1 to 7 digits, a non-ASCII blank.
    for text in ("bcd12", "BB1234", "BCDF12", "PPPP00", "PPPP09", "BCD123", "AA1000"):
        for raw in [" " * left + text + "\t" * right for left in range(12) for right in (0, 1, 5)] + [
            " " * 395 + text,
            "\u3000" + text,
        ]:
            plate = rv.Ppu(raw)
            assert repr(plate) == (
                f"Ppu(raw='{raw}', normalized='{plate.normalized}', numeric='{plate.numeric}', "
                f"verifier='{plate.verifier}', complete='{plate.complete}', format='{plate.format}')"
            )


def test_ppu_type(rv):
    assert rv.Ppu.__module__ == "builtins"
    assert rv.Ppu.__name__ == rv.Ppu.__qualname__ == "Ppu"
    assert rv.Ppu.__text_signature__ == "(ppu)"
    assert rv.Ppu.__bases__ == (object,)
    assert [name for name in vars(rv.Ppu) if not name.startswith("__")] == [
        "raw",
        "numeric",
        "normalized",
        "verifier",
        "format",
        "complete",
    ]
    with pytest.raises(TypeError):
        type("Sub", (rv.Ppu,), {})


def test_ppu_is_immutable_identity_value(rv):
    import gc

    plate = rv.Ppu("BB1234")
    for name in ("raw", "numeric", "complete", "other"):
        with pytest.raises(AttributeError):
            setattr(plate, name, 1)
    with pytest.raises(AttributeError):
        del plate.raw
    with pytest.raises(TypeError):
        weakref.ref(plate)
    assert not hasattr(plate, "__dict__")
    assert not gc.is_tracked(plate)
    twin = rv.Ppu("BB1234")
    assert plate == plate and plate != twin
    assert hash(plate) == hash(plate)


plate_like = st.builds(
    lambda head, letters, digits, tail: head + letters + digits + tail,
    st.text(alphabet=st.sampled_from(sorted(model.WHITE_SPACE) + ["x", "\u200b"]), max_size=2),
    st.text(alphabet=st.sampled_from(string.ascii_letters + "ñÑ-"), min_size=0, max_size=5),
    st.text(alphabet=st.sampled_from(string.digits + "٣ "), min_size=0, max_size=5),
    st.text(alphabet=st.sampled_from(sorted(model.WHITE_SPACE) + ["\U0001f600"]), max_size=2),
)


def outcome(call, text):
    try:
        return ("ok", call(text))
    except (model.ModelError, Exception) as error:
        return (getattr(error, "kind", type(error).__name__), str(error))


@settings(max_examples=3000, deadline=None)
@given(st.one_of(plate_like, st.text(max_size=8)))
def test_module_agrees_with_the_model(rv, text):
    assert outcome(rv.normalize_ppu, text) == outcome(model.normalize, text)
    assert outcome(rv.ppu_to_numeric, text) == outcome(model.numeric, text)
    expected = outcome(lambda t: model.numeric(model.normalize(t)), text)
    got = outcome(lambda t: rv.Ppu(t).numeric, text)
    assert got == expected
    if got[0] == "ok":
        plate = rv.Ppu(text)
        assert plate.verifier == model.verifier(plate.numeric)
        assert plate.format == model.classify(text)
        assert plate.raw == text
