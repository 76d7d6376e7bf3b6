#!/usr/bin/env bash
# The program's answers that need no application, and its refusal to run without one: each case
# is the arguments, the exit status expected and a text its output must hold.
#   program_alone.sh <qor-client>
set -u
program=$1
failed=0
check() {
    local expected_status=$1 expected_text=$2 status output
    shift 2
    output=$("$@" 2>&1)
    status=$?
    if [ "$status" -ne "$expected_status" ] || [[ "$output" != *"$expected_text"* ]]; then
        echo "FAILED: $* gave $status (expected $expected_status) and:"
        echo "$output"
        failed=1
        return 1
    fi
}
check 0 "usage: qor-client" "$program" --help
check 2 "unknown argument: --bogus" "$program" --bogus
check 2 "--exit-after needs" "$program" --exit-after
# Alone in a folder, the program says which library it misses and fails; the one in the folder it
# was started from is never taken.
alone=$(mktemp -d)
trap 'rm -rf "$alone"' EXIT
cp "$program" "$alone/qor-client"
check 1 "libqor-client.so" "$alone/qor-client" --exit-after 1
mkdir "$alone/cwd"
cp "$(dirname "$program")/libqor-client.so" "$alone/cwd/"
(cd "$alone/cwd" && check 1 "$alone/libqor-client.so" "$alone/qor-client" --exit-after 1) || failed=1
# --version still answers there: it needs the bundle, not the application.
check 0 "qor-client " "$alone/qor-client" --version
exit $failed
