# Shared steps of the tasks; sourced, run from the checkout's root.
set -euo pipefail
python=${TALLADOR_PYTHON:-python3.14}
build=${TALLADOR_BUILD:-build}   # where the build trees and the virtual environment go
venv=$build/venv

# Builds the package with pip and installs it into $build/venv, a virtual
# environment that also sees the system's packages (pytest, hypothesis).
install_package() {
    if [ ! -x "$venv/bin/python" ]; then
        "$python" -m venv --system-site-packages "$venv"
    fi
    "$venv/bin/python" -m pip install --quiet --no-build-isolation --no-deps --no-index \
        --disable-pip-version-check -C build-dir="$build/wheel" .
}

# Builds and runs the C++ domain tests.
run_domain_tests() {
    cmake -S . -B "$build/cpp" -G Ninja -DTALLADOR_TESTS=ON -DTALLADOR_EXTENSION=OFF >/dev/null
    cmake --build "$build/cpp"
    ctest --test-dir "$build/cpp" --output-on-failure
}
