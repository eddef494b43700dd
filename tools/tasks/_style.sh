# Shared steps of the lint and format tasks; sourced, run from the checkout's root.
set -euo pipefail

# The C++ files of the checkout that git does not ignore, tracked or new, as
# ruff finds the Python files by .gitignore; one a line.  Outside a git
# checkout (an exported tarball of the tree), those of the source folders.
cxx_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        local file
        git ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h' '*.cc' | sort -u |
            while IFS= read -r file; do
                if [ -f "$file" ]; then printf '%s\n' "$file"; fi  # not one deleted but not yet committed
            done
    else
        find verify fuzz bench -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.cc' \) 2>/dev/null | sort
    fi
}

# The release of `tool` that tools/lint-versions names.
expected_release() {
    awk -v tool="$1" '$1 == tool { print $2 }' tools/lint-versions
}

# The release of an installed `tool` as tools/lint-versions counts it: the
# major version (21 of clang-format 21.1.8), for ruff 0.x the minor too
# (0.16 of ruff 0.16.10).
installed_release() {
    local version
    version=$("$1" --version | grep -oE '[0-9]+\.[0-9]+(\.[0-9]+)?' | head -n 1)
    case $version in
        0.*) echo "$version" | cut -d. -f1,2 ;;
        *) echo "${version%%.*}" ;;
    esac
}

# Prints the version of `tool`; true when it is the release the tree is
# formatted with, else warns (prefixed by `task`) and is false.  Fails when
# the tool is missing: a check that cannot run must not pass.
tool_fits() {
    local task=$1 tool=$2 expected installed
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$task: $tool is not installed (tools/room-packages.txt names it for the room)" >&2
        exit 1
    fi
    expected=$(expected_release "$tool")
    installed=$(installed_release "$tool")
    echo "$task: $("$tool" --version | head -n 1)"
    if [ "$installed" != "$expected" ]; then
        echo "$task: warning: $tool $installed is not the $expected that the tree is formatted with" \
            "(tools/lint-versions); skipped" >&2
        return 1
    fi
}
