"""tallador.faker's Provider, through a real Faker: RUTs in the hyphen and dotted forms and
plates of each layout that the readers accept, none drawn twice through one random
generator, reproduced by Faker's seeds (also across processes and after a range ran
out), Faker's ways of adding a provider, unique, locales and copies, and its errors."""

import copy
import re
import subprocess
import sys
import textwrap

import pytest

from conftest import skip_under_leak_check, third_party

faker = third_party("faker")

from faker import Faker  # noqa: E402
from faker.exceptions import UniquenessException  # noqa: E402

from tallador import plate, rs_verify, rut  # noqa: E402
from tallador.faker import Provider  # noqa: E402

HYPHEN = re.compile(r"[1-9][0-9]{0,8}-[0-9K]")
DOTTED = re.compile(r"[1-9][0-9]{0,2}(?:\.[0-9]{3}){0,2}-[0-9K]")
LAYOUTS = ("LLLNN", "LLLNNN", "LLLLNN", "LLNNNN")


def new_faker(locales="es_CL", provider=Provider):
    """A Faker of `locales` with `provider` added to each of them.  Not by
    Faker(includes=...), which adds it to every Faker made after."""
    made = Faker(locales)
    for factory in made.factories:
        factory.add_provider(provider)
    return made


@pytest.fixture
def fake():
    made = new_faker()
    made.seed_instance(11)
    return made


class Tiny(Provider):
    """RUTs of 20 numbers, which run out."""

    rut_min = 81
    rut_max = 100


def tiny_faker(seed=5):
    made = new_faker(provider=Tiny)
    made.seed_instance(seed)
    return made


@pytest.mark.parametrize("dotted, form", [(False, HYPHEN), (True, DOTTED)], ids=["hyphen", "dotted"])
def test_ruts_are_written_in_their_form_and_read_back_in_the_range(fake, dotted, form):
    for text in (fake.rut(dotted=dotted) for _ in range(3000)):
        assert form.fullmatch(text), text
        number = int(rut.canonical(text)[:-1])
        assert Provider.rut_min <= number <= Provider.rut_max
        assert rut.canonical(text)[-1] == rs_verify.calculate_verifier(number)


@pytest.mark.parametrize("layout", LAYOUTS)
def test_plates_of_a_layout_are_valid_plates_of_it(fake, layout):
    plates = [fake.plate(layout) for _ in range(3000)]
    assert all(plate.compact(text) == text and plate.Ppu(text).format == layout for text in plates)
    if layout == "LLLNNN":  # "BCD012" would be "BCD12" again
        assert all(text[3] != "0" for text in plates)


def test_plates_of_any_layout_take_each_as_often_as_it_has_plates(fake):
    plates = [fake.plate() for _ in range(20_000)]
    shares = {layout: sum(plate.Ppu(text).format == layout for text in plates) / len(plates) for layout in LAYOUTS}
    # Of the 22 149 600 plates: 2.6 %, 23.7 %, 47.4 % and 26.3 %.
    assert shares == pytest.approx({"LLLNN": 0.026, "LLLNNN": 0.237, "LLLLNN": 0.474, "LLNNNN": 0.263}, abs=0.015)


def test_no_value_is_drawn_twice_through_one_generator(fake):
    ruts = [fake.rut(dotted=bool(i % 2)) for i in range(100_000)]
    assert len({rut.canonical(text) for text in ruts}) == 100_000
    plates = [fake.plate(LAYOUTS[i % 4] if i % 5 else None) for i in range(50_000)]
    assert len({plate.normalize(text) for text in plates}) == 50_000


def test_a_range_that_runs_out_raises_uniqueness_exception_and_a_seed_starts_it_over():
    fake = tiny_faker()
    drawn = [fake.rut() for _ in range(20)]
    assert sorted(int(text[:-2]) for text in drawn) == list(range(81, 101))
    with pytest.raises(UniquenessException, match="every RUT from 81 to 100 has been drawn"):
        fake.rut()
    fake.seed_instance(5)
    assert [fake.rut() for _ in range(20)] == drawn


def test_a_layout_that_runs_out_raises_and_any_layout_goes_on_with_the_others(request):
    skip_under_leak_check(request, "583 200 plates at a time")
    fake = new_faker()
    fake.seed_instance(3)
    provider = fake.provider("tallador.faker")
    drawn = {provider.plate("LLLNN") for _ in range(18**3 * 100)}
    assert len(drawn) == 583_200
    with pytest.raises(UniquenessException, match="every plate of LLLNN has been drawn"):
        provider.plate("LLLNN")
    others = [provider.plate() for _ in range(20_000)]
    assert {plate.Ppu(text).format for text in others} == {"LLLNNN", "LLLLNN", "LLNNNN"}


def draws_of(fake):
    """What a test draws, through tallador.faker's provider and Faker's own."""
    return [fake.rut(), fake.name(), fake.rut(dotted=True), fake.plate(), fake.plate("LLLNN"), fake.address()]


def test_seed_instance_reproduces_the_values_on_the_same_faker_and_a_new_one():
    fake = new_faker()
    fake.seed_instance(42)
    first = [draws_of(fake) for _ in range(50)]
    fake.seed_instance(42)
    assert [draws_of(fake) for _ in range(50)] == first
    other = new_faker()
    other.seed_instance(42)
    assert [draws_of(other) for _ in range(50)] == first


def test_a_new_seed_gives_the_values_that_a_new_faker_would():
    # Re-seeded to a seed it never drew from, a Faker keeps the values it
    # drew before out of the drawing: the new ones are those of a new Faker,
    # but where one of them was drawn before.
    fake = new_faker()
    fake.seed_instance(1)
    before = {fake.rut() for _ in range(1000)}
    fake.seed_instance(2)
    again = [fake.rut() for _ in range(1000)]
    new = new_faker()
    new.seed_instance(2)
    assert sum(a != b for a, b in zip(again, [new.rut() for _ in range(1000)], strict=True)) <= 2
    assert not before & set(again)


def test_faker_seed_reproduces_the_values_of_new_fakers():
    Faker.seed(7)
    first = [draws_of(new_faker()) for _ in range(3)]
    Faker.seed(7)
    assert [draws_of(new_faker()) for _ in range(3)] == first
    assert len({text for draws in first for text in draws[:1]}) == 3  # fakers sharing Faker's random share its drawing


def test_a_seed_gives_the_same_values_in_another_process():
    script = textwrap.dedent("""
        from faker import Faker
        from tallador.faker import Provider
        fake = Faker("es_CL")
        fake.add_provider(Provider)
        fake.seed_instance(2024)
        print(*[fake.rut() for _ in range(5)], fake.rut(dotted=True), fake.plate(), fake.plate("LLNNNN"))
    """)
    runs = [
        subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120) for _ in range(2)
    ]
    assert all(run.returncode == 0 for run in runs), runs[0].stderr
    assert runs[0].stdout == runs[1].stdout
    fake = new_faker()
    fake.seed_instance(2024)
    assert runs[0].stdout.split() == [
        *[fake.rut() for _ in range(5)],
        fake.rut(dotted=True),
        fake.plate(),
        fake.plate("LLNNNN"),
    ]


@pytest.mark.parametrize("add", ["add_provider class", "add_provider instance", "providers"])
def test_each_way_of_adding_the_provider_draws(add):
    if add == "providers":
        fake = Faker("es_CL", providers=["faker.providers.person", "tallador.faker"])
    else:
        fake = Faker("es_CL")
        generator = fake.factories[0]
        fake.add_provider(Provider if add == "add_provider class" else Provider(generator))
    assert HYPHEN.fullmatch(fake.rut()) and plate.is_valid(fake.plate())
    assert isinstance(fake.provider("tallador.faker"), Provider)


def test_includes_adds_the_provider():
    # In a process of its own: Faker adds what `includes` names to its default providers.
    script = textwrap.dedent("""
        from faker import Faker
        from tallador import plate, rut
        fake = Faker("es_CL", includes=["tallador.faker"])
        print(rut.is_valid(fake.rut()), plate.is_valid(fake.plate()), type(fake.provider("tallador.faker")).__name__)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout) == (0, "True True Provider\n"), done.stderr


def test_unique_takes_the_values_as_they_come():
    fake = tiny_faker()
    unique = [fake.unique.rut() for _ in range(20)]
    assert len(set(unique)) == 20
    with pytest.raises(UniquenessException):
        fake.unique.rut()


def test_the_locales_of_a_faker_share_its_random_and_so_its_drawing():
    fake = new_faker(["es_CL", "en_US", "es_ES"])
    ruts = [fake.rut() for _ in range(20_000)]
    assert len(set(ruts)) == 20_000
    assert all(rut.is_valid(text) for text in ruts)


def test_a_copy_draws_through_its_own_random(fake):
    fake.rut()
    copied = copy.deepcopy(fake)
    assert [copied.rut() for _ in range(100)] == [fake.rut() for _ in range(100)]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (
            lambda fake: fake.plate("LLL-NN"),
            ValueError,
            "layout must be one of 'LLLNN', 'LLLNNN', 'LLLLNN', 'LLNNNN' or None, not 'LLL-NN'",
        ),
        (lambda fake: fake.plate(""), ValueError, "not ''"),
        (lambda fake: fake.plate(4), ValueError, "not 4"),
        (lambda fake: fake.rut(dotted=None), None, HYPHEN),
        (lambda fake: fake.plate(None), None, None),
    ],
)
def test_bad_arguments_raise_and_nulls_take_the_default(fake, call, error, message):
    if error is None:
        value = call(fake)
        assert message.fullmatch(value) if message else plate.is_valid(value)
        return
    with pytest.raises(error, match=re.escape(message)):
        call(fake)


@pytest.mark.parametrize(
    "low, high",
    [(0, 10), (1, 10**9), (50, 49), (None, 10), (1.5, 10), (1, "10")],
)
def test_a_subclass_with_a_range_beyond_the_ruts_is_refused_when_added(low, high):
    wrong = type("Wrong", (Provider,), {"rut_min": low, "rut_max": high})
    fake = Faker("es_CL")
    with pytest.raises(
        ValueError,
        match=re.escape(
            f"Wrong: rut_min and rut_max must hold 1 <= rut_min <= rut_max <= 999999999, not {low!r} and {high!r}"
        ),
    ):
        fake.add_provider(wrong)


def test_without_faker_the_module_says_what_is_missing():
    script = textwrap.dedent("""
        import sys
        sys.modules["faker"] = None
        import tallador
        try:
            import tallador.faker
        except ImportError as error:
            print(error.name.partition(".")[0])
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout) == (0, "faker\n"), done.stderr
