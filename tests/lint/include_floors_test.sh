#!/usr/bin/env bash
# scripts/lint against planted includes: in a tree that holds only this checkout's CMakeLists.txt files (the folder
# order lint reads) and lint itself, one planted file at a time, lint refuses an include that goes up the floors,
# naming the file, the line and the folders, and lets through one that goes down or sideways, and test code.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d /tmp/calyvex-lint-floors.XXXXXX)"
trap 'rm -rf "$work"' EXIT

(cd "$repo" && find . \( -path ./build -o -path './build-*' -o -path '*/node_modules' -o -path ./.git \) -prune -o \
    -name CMakeLists.txt -print) | while read -r listing; do
    mkdir -p "$work/$(dirname "$listing")"
    cp "$repo/$listing" "$work/$listing"
done
mkdir -p "$work/scripts"
cp "$repo/scripts/lint" "$repo/scripts/node-path.sh" "$work/scripts/"
cp "$repo/.clang-format" "$work/"

failed=0
# "<planted file> <the header it includes> <refused|admitted>"
while read -r planted included verdict; do
    [ -n "$planted" ] || continue
    mkdir -p "$work/$(dirname "$planted")"
    case "$planted" in
        *.h) printf '#pragma once\n\n#include "%s"\n' "$included" >"$work/$planted" ;;
        *) printf '#include "%s"\n' "$included" >"$work/$planted" ;;
    esac
    status=0
    output="$("$work/scripts/lint" 2>&1)" || status=$?
    rm "$work/$planted"
    line=$([ "${planted##*.}" = h ] && echo 3 || echo 1)
    if [ "$verdict" = refused ]; then
        if [ "$status" -eq 0 ] || ! grep -qF "$planted:$line: includes $included:" <<<"$output"; then
            echo "include_floors_test: $planted including $included was not refused:" >&2
            echo "$output" >&2
            failed=1
        fi
    elif [ "$status" -ne 0 ]; then
        echo "include_floors_test: $planted including $included was refused:" >&2
        echo "$output" >&2
        failed=1
    fi
done <<'CASES'
platform/planted.cpp framework/app.h refused
framework/modules/planted.cpp app/run.h refused
framework/window_system/planted.h framework/access/origin.h refused
framework/access/planted.cpp framework/scope/fs_scope.h refused
framework/scope/planted.cpp framework/bridge/bridge_script.h refused
framework/bridge/planted.h framework/single_instance/single_instance.h refused
framework/single_instance/planted.cpp framework/gtk/gtk_drop.h refused
framework/gtk/planted.cpp framework/modules/fs_module.h refused
framework/scope/planted.cpp framework/access/access_check.h admitted
framework/gtk/planted.cpp framework/window_system/window_system.h admitted
framework/bridge/planted.cpp framework/app_core.h admitted
framework/access/planted_test.cpp framework/bridge/bridge_script.h admitted
app/planted.cpp framework/single_instance/single_instance.h admitted
CASES

[ "$failed" -eq 0 ] && echo "include_floors_test: passed"
exit "$failed"
