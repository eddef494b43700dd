"""is_valid_many past one process: a Dask cluster of two worker processes
checks a partitioned data set and gives the answers one process gives; and
the pandas accessors in functions shipped to the workers, once
tallador.dask.register_accessors has registered its plugin.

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

from tallador import _batch, _pickling  # noqa: E402
from tallador.core.impl.rs_tallador import rs_verify  # noqa: E402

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


# ---- the accessors on the workers ------------------------------------------


def canonical_of(part):
    """The canonical forms of a partition by the accessor, which needs tallador.pandas in the worker."""
    return part.rut.canonical()


def imported_pandas_accessors():
    import sys

    return "tallador.pandas" in sys.modules


@pytest.fixture
def fresh_client():
    """A cluster of its own, whose workers have imported nothing of tallador yet (its dashboard on any free
    port: the module's cluster may hold the usual one)."""
    cluster = distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1, dashboard_address=":0")
    with cluster, distributed.Client(cluster) as client:
        yield cluster, client
    _pickling.register()


def test_the_accessors_work_on_the_workers_once_registered(fresh_client):
    import tallador.dask

    cluster, client = fresh_client
    part = pd.Series(["12.345.678-5", None, "012.345.678-5", "x"], dtype="string", index=[7, 5, 3, 1])
    assert not any(client.run(imported_pandas_accessors).values())
    with pytest.raises(AttributeError, match="'Series' object has no attribute 'rut'"):
        client.submit(canonical_of, part).result()

    tallador.dask.register_accessors(client)
    tallador.dask.register_accessors(client)  # once more: the plugin is replaced, not added
    assert all(client.run(imported_pandas_accessors).values())
    result = client.submit(canonical_of, part, pure=False).result()
    assert result.index.tolist() == [7, 5, 3, 1]
    assert [None if pd.isna(value) else value for value in result] == ["123456785", None, "123456785", None]

    frame = dd.from_pandas(pd.DataFrame({"rut": part}), npartitions=2)
    mapped = frame["rut"].map_partitions(lambda s: s.rut.format(style="hyphen"), meta=("rut", "string"))
    hyphens = mapped.compute().sort_index()
    assert [None if pd.isna(value) else value for value in hyphens] == [None, "12345678-5", None, "12345678-5"]
    cluster.scale(3)  # a worker that joins later runs the plugin too
    client.wait_for_workers(3)
    assert len(client.run(imported_pandas_accessors)) == 3 and all(client.run(imported_pandas_accessors).values())


def test_tallador_imports_neither_pandas_nor_dask():
    import subprocess
    import sys

    code = (
        "import sys, tallador, tallador.rut, tallador.plate\n"
        "tallador.rut.split_many(['6-k']), tallador.rut.calc_check_digit_many([6])\n"
        "print(sorted({'pandas', 'dask', 'distributed'} & set(sys.modules)))\n"
    )
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout
    assert out.split() == ["[]"]


def test_importing_tallador_dask_keeps_the_pickling_of_rs_verify_exceptions():
    import subprocess
    import sys

    code = (
        "import pickle, tallador, tallador.dask\n"
        "error = tallador.rs_verify.UnknownFormat('x')\n"
        "print(type(pickle.loads(pickle.dumps(error))).__name__)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout
    assert out.split() == ["UnknownFormat"]
