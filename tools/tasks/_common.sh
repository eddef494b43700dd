# Shared steps of the tasks; sourced, run from the checkout's root.
set -euo pipefail
python=${TALLADOR_PYTHON:-python3.14}
build=${TALLADOR_BUILD:-build}   # where the build trees and the virtual environments go

# The virtual environment of `interpreter`, named by it: build/venv-3.15 for
# python3.15; its build tree is tree_of's (build/wheel-3.15).
env_of() {
    local name=${1##*/}
    printf '%s/venv-%s\n' "$build" "${name#python}"
}
tree_of() {
    local name=${1##*/}
    printf '%s/wheel-%s\n' "$build" "${name#python}"
}
venv=$(env_of "$python")

# Builds the package with pip and installs it into $venv, a virtual
# environment that also sees the system's packages (pytest, hypothesis).
install_package() {
    install_package_for "$python"
}

# The same for `interpreter`, into its own environment and build tree;
# further arguments go to pip.
install_package_for() {
    local interpreter=$1
    shift
    install_package_with "$interpreter" "$(env_of "$interpreter")" "$(tree_of "$interpreter")" "$@"
}

# Whether `interpreter` is installed with its headers, as a build needs.
has_interpreter() {
    command -v "$1" >/dev/null 2>&1 || return 1
    "$1" - <<'EOF' >/dev/null 2>&1
import os, sysconfig
raise SystemExit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))
EOF
}

# Builds and runs the C++ domain tests.
run_domain_tests() {
    cmake -S . -B "$build/cpp" -G Ninja -DTALLADOR_TESTS=ON -DTALLADOR_EXTENSION=OFF >/dev/null
    cmake --build "$build/cpp"
    ctest --test-dir "$build/cpp" --output-on-failure -j "$(nproc)"
}

# The CPUs that the domain tests are also built for, each by its toolchain
# file (tools/toolchains/TRIPLE.cmake) and run under qemu-user: 64-bit Arm,
# another instruction set, and IBM Z, big-endian.
cross_triples=(aarch64-linux-gnu s390x-linux-gnu)
# qemu-user accepts a lowered address-space limit but does not apply it (it
# would bind qemu's own memory too), so the tests that lower it to run out of
# memory would allocate without bound there: they run on x86-64 alone.
cross_skipped_tests=(GenerateRuts.MissingMemoryIsBadAllocAndLeavesNothingMapped
                     ReadFdInBlocks.ReadsOnTheCallingThreadWhenNoThreadCanStart)

# Builds the domain tests for `triple`, GoogleTest with them from its
# sources, and runs them under qemu-user (the toolchain file's emulator), but
# cross_skipped_tests.
run_cross_domain_tests_for() {
    local triple=$1 tree=$build/cross-${1%%-*} skipped
    skipped=$(printf '%s|' "${cross_skipped_tests[@]}")
    echo "skipped under qemu-user, which applies no address-space limit: ${cross_skipped_tests[*]}"
    cmake -S . -B "$tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/tools/toolchains/$triple.cmake" -DTALLADOR_TESTS=ON \
        -DTALLADOR_EXTENSION=OFF -DTALLADOR_GTEST_SOURCE=/usr/src/googletest >/dev/null
    cmake --build "$tree"
    ctest --test-dir "$tree" --output-on-failure -j "$(nproc)" -E "^(${skipped%|})\$"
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

# Stages run side by side.  `add_stage NAME [--after NAME[,NAME...]] COMMAND
# [ARG...]` queues one; `run_stages` runs the queue, each stage as timed_stage
# runs it, as soon as a slot is free and the stages it comes after have
# passed, earlier ones first.  There are as many slots as this task may use
# cores (TALLADOR_STAGES_AT_ONCE sets another number), so that a stage that
# leaves a core idle (one pytest process, a fuzz target, a wait) has another
# beside it.  Each stage's output goes to a log of its own, $build/stages/,
# shown whole when it ends.  A failed stage, and one that comes after a
# failed one (it is not run), are added to failed_stages.  Call it as a plain
# command, as timed_stage: after `if`, `&&` or `||`, bash would not stop a
# stage at its first failure.
stages_at_once=${TALLADOR_STAGES_AT_ONCE:-$(nproc)}
queued_names=() queued_after=() queued_commands=()
add_stage() {
    local name=$1 after=
    shift
    if [ "${1:-}" = --after ]; then
        after=$2
        shift 2
    fi
    queued_names+=("$name") queued_after+=("$after") queued_commands+=("$(printf '%q ' "$@")")
}

# Whether the queued stage `index` is ready to start, waits for an earlier
# one, or will not run (blocked by a failed one, named after the word).
stage_readiness() {
    local index=$1 earlier
    local -a afters
    IFS=, read -r -a afters <<<"${queued_after[$index]}"
    for earlier in "${afters[@]}"; do
        case ${stage_outcome[$earlier]:-} in
            passed) ;;
            failed) echo "blocked $earlier"; return ;;
            *) echo waiting; return ;;
        esac
    done
    echo ready
}

run_stages() {
    local logs=$build/stages index name pid status readiness
    local -A stage_outcome=() running=()
    local -a waiting=("${!queued_names[@]}") still
    mkdir -p "$logs"
    while [ ${#waiting[@]} -gt 0 ] || [ ${#running[@]} -gt 0 ]; do
        still=()
        for index in "${waiting[@]}"; do
            name=${queued_names[$index]}
            readiness=$(stage_readiness "$index")
            if [ "$readiness" = ready ] && [ ${#running[@]} -lt "$stages_at_once" ]; then
                (failed_stages=()
                 timed_stage "$name" eval "${queued_commands[$index]}"
                 [ ${#failed_stages[@]} -eq 0 ]) >"$logs/${name//[^A-Za-z0-9.-]/_}.log" 2>&1 &
                running[$!]=$index
            elif [[ $readiness == blocked* ]]; then
                printf '\n%s: %s not run, as %s failed\n' "${0##*/}" "$name" "${readiness#blocked }"
                stage_outcome[$name]=failed
                failed_stages+=("$name")
            else
                still+=("$index")
            fi
        done
        waiting=("${still[@]}")
        if [ ${#running[@]} -eq 0 ]; then
            for index in "${waiting[@]}"; do
                echo "${0##*/}: ${queued_names[$index]} waits for a stage that is not queued: ${queued_after[$index]}" >&2
                failed_stages+=("${queued_names[$index]}")
            done
            break
        fi
        status=0
        wait -n -p pid "${!running[@]}" || status=$?
        index=${running[$pid]}
        unset "running[$pid]"
        name=${queued_names[$index]}
        cat "$logs/${name//[^A-Za-z0-9.-]/_}.log"
        if [ "$status" -eq 0 ]; then
            stage_outcome[$name]=passed
        else
            stage_outcome[$name]=failed
            failed_stages+=("$name")
        fi
    done
    queued_names=() queued_after=() queued_commands=()
}
