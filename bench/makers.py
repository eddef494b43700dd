"""Times the makers of test data: tallador.faker's Provider and tallador.hypothesis.

Faker: 10^5 calls of fake.rut(), fake.rut(dotted=True) and fake.plate()
through a Faker("es_CL"), against the same number of calls of a provider
method that returns a constant (what Faker's own dispatch of any method
costs) and of iter_ruts drawing as many RUTs, for scale.  Sides are timed
interleaved, one sample of each a round; the figures are medians.

Hypothesis: the time an example of each strategy takes in a test run of
10^3 examples that does nothing with it, beside st.integers(), for
information.

    python bench/makers.py [--rounds N] [--quick]
"""

import argparse
import statistics

from _timing import interleaved, timed
from faker import Faker
from faker.providers import BaseProvider

from tallador.faker import Provider
from tallador.rut import iter_ruts

CALLS = 10**5


class Constant(BaseProvider):
    def constant(self) -> str:
        return "12345678-5"


def faker_sides(calls):
    seeds = iter(range(10**9))

    def calling(name, **arguments):
        def sample():
            fake = Faker("es_CL")
            fake.add_provider(Provider)
            fake.add_provider(Constant)
            fake.seed_instance(next(seeds))  # a random of its own: a drawing of its own
            return timed(lambda: [getattr(fake, name)(**arguments) for _ in range(calls)])

        return sample

    return {
        "fake.constant() (Faker's dispatch)": calling("constant"),
        "fake.rut()": calling("rut"),
        "fake.rut(dotted=True)": calling("rut", dotted=True),
        "fake.plate()": calling("plate"),
        "iter_ruts(10^5, ...)": lambda: timed(lambda: list(iter_ruts(calls, 1_000_000, 25_000_000))),
    }


def hypothesis_figures(examples):
    """Seconds an example of each strategy takes in a test run, over what one of st.integers() takes."""
    from hypothesis import given, settings, strategies as st

    from tallador.hypothesis import invalid_ruts, plates, ruts

    strategies = {
        "st.integers() (Hypothesis's own)": st.integers(),
        "ruts()": ruts(),
        "ruts(forms='hyphen')": ruts(forms="hyphen"),
        "ruts(forms='messy')": ruts(forms="messy"),
        "invalid_ruts()": invalid_ruts(),
        "plates()": plates(),
    }

    def run(strategy):
        @settings(max_examples=examples, database=None, deadline=None)
        @given(strategy)
        def test(value):
            pass

        return timed(test) / examples

    return {name: run(strategy) for name, strategy in strategies.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--quick", action="store_true", help="one round of a tenth of the calls")
    options = parser.parse_args()
    calls, rounds = (CALLS // 10, 1) if options.quick else (CALLS, options.rounds)
    samples = interleaved(faker_sides(calls), rounds)
    print(f"{calls} calls, median of {rounds} rounds (min-max):")
    for name, seconds in samples.items():
        print(f"  {name:36s} {statistics.median(seconds):.4f} s ({min(seconds):.4f}-{max(seconds):.4f})")
    examples = calls // 100
    print(f"a test run of {examples} examples, per example:")
    for name, seconds in hypothesis_figures(examples).items():
        print(f"  {name:36s} {seconds * 1e6:.0f} us")


if __name__ == "__main__":
    main()
