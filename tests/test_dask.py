"""is_valid_many past one process: a Dask cluster of two worker processes
checks a partitioned data set and gives the answers one process gives.

The data set is a few hundred thousand written RUTs (some wrong, some
missing) in Parquet files; the workers read it with dask.dataframe, and also
as a bag of lists, each partition checked by is_valid_many on a worker.
"""

import os
import random

import pytest

from conftest import third_party

dask = third_party("dask")
distributed = third_party("distributed")
dd = third_party("dask.dataframe")
db = third_party("dask.bag")
pd = third_party("pandas")
pyarrow = third_party("pyarrow")
pq = third_party("pyarrow.parquet")

from tallador import _batch, _pickling
from tallador.core.impl.rs_tallador import rs_verify

SIZE = 300_000
FILES = 6


def written_ruts(size, seed=13):
    """RUTs written the usual ways; one in ten has a wrong verifier, one in fifty is missing."""
    draw = random.Random(seed)
    values = []
    for entry in rs_verify.generate(size, 1, 99_999_999, seed=seed):
        number, verifier = entry["correlative"], entry["verifier"]
        if draw.random() < 0.02:
            values.append(None)
            continue
        if draw.random() < 0.1:
            verifier = "0123456789K"[("0123456789K".index(verifier) + 1) % 11]
        dotted = f"{number:,}".replace(",", ".")
        values.append(draw.choice([f"{dotted}-{verifier}", f"{number}-{verifier}", f"{number}{verifier.lower()}"]))
    return values


@pytest.fixture(scope="module", autouse=True)
def not_under_leak_check(request):
    """The cluster's own threads and the release-built NumPy and pyarrow move
    the debug interpreter's counts on every run: nothing to read there."""
    if request.config.getoption("--leak-check", default=False):
        pytest.skip("a cluster's counts cannot be read by the leak check")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None)
    with cluster, distributed.Client(cluster) as client:
        yield client
    # The cluster installed tblib's reducers for every exception class of this process: the later tests
    # pickle rs_verify's exceptions as tallador does.
    _pickling.register()


@pytest.fixture(scope="module")
def data_set(tmp_path_factory):
    """(folder of Parquet files, the RUTs in id order)."""
    values = written_ruts(SIZE)
    folder = tmp_path_factory.mktemp("ruts")
    step = SIZE // FILES
    for k in range(FILES):
        part = slice(k * step, (k + 1) * step)
        table = pyarrow.table({"id": range(part.start, part.stop), "rut": values[part]})
        pq.write_table(table, folder / f"part-{k}.parquet", row_group_size=step // 2)
    return folder, values


def valid_in_partition(part):
    """The answers for one partition (a pandas Series of RUTs), as a Series beside it."""
    return pd.Series(_batch.rut_is_valid_many(part.to_numpy()), index=part.index, name=part.name)


def test_a_cluster_gives_the_answers_of_one_process(client, data_set):
    folder, values = data_set
    expected = _batch.rut_is_valid_many(values)
    assert 0.8 < sum(expected) / SIZE < 0.95  # the data set holds both kinds

    frame = dd.read_parquet(str(folder), columns=["id", "rut"])
    assert frame.npartitions >= 2
    answers = frame.assign(valid=frame["rut"].map_partitions(valid_in_partition, meta=("rut", bool)))
    result = answers[["id", "valid"]].compute().sort_values("id")

    assert result["id"].tolist() == list(range(SIZE))
    assert result["valid"].tolist() == expected
    # The work was done in the workers, each a process of its own.
    ran = client.run(lambda: (os.getpid(), "tallador._batch" in __import__("sys").modules))
    assert all(pid != os.getpid() and imported for pid, imported in ran.values())


def test_a_bag_of_lists_is_checked_by_the_function_itself(client, data_set):
    _, values = data_set
    bag = db.from_sequence(values, npartitions=8)
    # The function travels to the workers by reference, as any module function does.
    assert bag.map_partitions(_batch.rut_is_valid_many).compute() == _batch.rut_is_valid_many(values)
