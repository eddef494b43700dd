"""rs_text.draws.DistinctDraws, under tallador.faker: a draw's number is its word scaled
onto the range, never one given before, the RUT form of it is one that validate reads
back, a word drawn again starts over, and bad arguments are refused naming them."""

import inspect
import random
import threading

import pytest

from tallador import rs_verify, rut
from tallador.core.impl.rs_text.draws import DistinctDraws


def words(n, seed):
    generator = random.Random(seed)
    return [generator.getrandbits(64) for _ in range(n)]


@pytest.mark.parametrize(
    "low, high, word, number",
    [
        (1, 10, 0, 1),
        (1, 10, 2**64 - 1, 10),
        (1, 10, 2**63, 6),
        (1_000_000, 25_000_000, 2**62, 7_000_000),
        (5, 5, 2**64 - 1, 5),
        (0, 2**32 - 1, 2**64 - 1, 2**32 - 1),
    ],
)
def test_a_fresh_draw_is_its_word_scaled_onto_the_range(low, high, word, number):
    draws = DistinctDraws(low, high)
    assert draws.take(word) == number
    assert len(draws) == 1


def test_numbers_never_repeat_and_end_with_the_range():
    draws = DistinctDraws(17, 66)
    assert sorted(draws.take(word) for word in words(50, 3)) == list(range(17, 67))
    assert draws.take(words(51, 3)[-1]) is None
    assert len(draws) == 50


def test_a_rut_is_written_as_the_reader_reads_it_back():
    draws, twin = DistinctDraws(1, 999_999_999), DistinctDraws(1, 999_999_999)
    for word in words(2000, 4):
        hyphen, number = draws.take_rut(word), twin.take(word)
        verifier = rs_verify.calculate_verifier(number)
        assert hyphen == f"{number}-{verifier}"
        assert rut.canonical(hyphen) == f"{number}{verifier}"
    dotted = DistinctDraws(1, 999_999_999)
    assert [dotted.take_rut(word, dotted=True) for word in words(300, 4)] == [
        rut.format(text) for text in map(DistinctDraws(1, 999_999_999).take_rut, words(300, 4))
    ]


def test_a_word_drawn_again_starts_the_drawing_over():
    drawn = words(200, 5)
    draws = DistinctDraws(1, 300)
    before = [draws.take(word) for word in drawn]
    assert [draws.take(word) for word in drawn] == before
    assert len(draws) == 200


def test_threads_sharing_draws_take_distinct_numbers():
    draws = DistinctDraws(1, 40_000)
    taken = [[], [], [], []]

    def take(mine, seed):
        mine.extend(draws.take(word) for word in words(10_000, seed))

    threads = [threading.Thread(target=take, args=(mine, seed)) for seed, mine in enumerate(taken)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    numbers = [number for mine in taken for number in mine if number is not None]
    assert len(numbers) == len(set(numbers)) == len(draws)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: DistinctDraws(5, 1), ValueError, "argument 'high' must be at least low (5), not 1"),
        (lambda: DistinctDraws(-1, 3), OverflowError, None),
        (lambda: DistinctDraws(0, 2**32), OverflowError, None),
        (lambda: DistinctDraws("1", 3), TypeError, "argument 'low'"),
        (lambda: DistinctDraws(None, 3), TypeError, "argument 'low'"),
        (lambda: DistinctDraws(1), TypeError, "missing 1 required positional argument: 'high'"),
        (lambda: DistinctDraws(1, 9).take(-1), OverflowError, None),
        (lambda: DistinctDraws(1, 9).take(2**64), OverflowError, None),
        (
            lambda: DistinctDraws(1, 9).take(0.5),
            TypeError,
            "argument 'word': 'float' object is not an instance of 'int'",
        ),
        (lambda: DistinctDraws(1, 9).take(None), TypeError, "argument 'word': 'None' is not an instance of 'int'"),
        (lambda: DistinctDraws(1, 9).take_rut("7"), TypeError, "argument 'word'"),
        (
            lambda: DistinctDraws(1, 9).take_rut(7, 1, 2),
            TypeError,
            "take_rut() takes from 1 to 2 positional arguments but 3 were given",
        ),
    ],
)
def test_bad_arguments_are_refused_naming_them(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message is None or message in str(raised.value)


def test_signatures_name_the_parameters():
    assert list(inspect.signature(DistinctDraws).parameters) == ["low", "high"]
    draws = DistinctDraws(1, 9)
    assert list(inspect.signature(draws.take).parameters) == ["word"]
    assert list(inspect.signature(draws.take_rut).parameters) == ["word", "dotted"]
