# Shared steps of the tasks; sourced, run from the checkout's root.
set -euo pipefail
python=${TALLADOR_PYTHON:-python3.14}
build=${TALLADOR_BUILD:-build}   # where the build trees and the virtual environment go
venv=$build/venv

# Builds the package with pip and installs it into $build/venv, a virtual
# environment that also sees the system's packages (pytest, hypothesis).
install_package() {
    install_package_with "$python" "$venv" "$build/wheel"
}

# Builds and runs the C++ domain tests.
run_domain_tests() {
    cmake -S . -B "$build/cpp" -G Ninja -DTALLADOR_TESTS=ON -DTALLADOR_EXTENSION=OFF >/dev/null
    cmake --build "$build/cpp"
    ctest --test-dir "$build/cpp" --output-on-failure
}

# Builds the package with `interpreter` and installs it into the virtual
# environment `env` (made with `interpreter` if missing), building in
# `build_dir`; further arguments go to pip, e.g. -C cmake.define.NAME=VALUE.
install_package_with() {
    local interpreter=$1 env=$2 build_dir=$3
    shift 3
    if [ ! -x "$env/bin/python" ]; then
        "$interpreter" -m venv --system-site-packages "$env"
    fi
    "$env/bin/python" -m pip install --quiet --no-build-isolation --no-deps --no-index \
        --disable-pip-version-check -C build-dir="$build_dir" "$@" .
}

# Runs COMMAND as the stage NAME of a longer task, in a subshell that stops
# at its first failure, and prints one line with its outcome and time,
# "TASK: NAME passed in 1m02s".  A failed stage is added to the array
# failed_stages and the task goes on.  Call it as a plain command (not after
# `if`, `&&` or `||`, where bash would not stop the stage at a failure).
failed_stages=()
timed_stage() {
    local name=$1 start=$SECONDS status=0
    shift
    printf '\n%s: %s\n' "${0##*/}" "$name ..."
    ("$@") &
    wait $! || status=$?
    local took=$((SECONDS - start)) outcome=passed
    if [ "$status" -ne 0 ]; then
        outcome="FAILED (status $status)"
        failed_stages+=("$name")
    fi
    printf '%s: %s %s in %dm%02ds\n' "${0##*/}" "$name" "$outcome" $((took / 60)) $((took % 60))
}
