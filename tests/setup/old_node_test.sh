#!/usr/bin/env bash
# The setup on a machine whose Node is Debian 12's own (18): in a fresh clone of this checkout's HEAD, with Debian's
# nodejs 18 first on PATH, scripts/setup brings Node 20 or newer into .node/ and the browser tests run under it.
#   tests/setup/old_node_test.sh [browser test file ...]      (default: all of them, through the package's own script,
#   as scripts/check runs them: the Node that setup brings must take that command line too)
# Debian's nodejs and libnode108 are fetched with apt-get download and unpacked into a temporary folder: the
# machine's own node stays as it is (npm is the machine's, run by Debian's node). Needs the machine set up once (scripts/setup) and the network to Debian's and
# npm's registries.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
fail() {
    echo "old_node_test: FAILED: $*" >&2
    exit 1
}
if [ "${1:-}" != --inside ]; then
    work="$(mktemp -d /tmp/calyvex-old-node.XXXXXX)"
    trap 'rm -rf "$work"' EXIT
fi

# Debian's Node 18, as a fresh Debian 12 installs it, first on PATH. It loads a few of its built-in modules from
# /usr/share/nodejs, which the packages of Debian's nodejs bring: the test lays them over /usr/share in a mount
# namespace of its own, where the machine sees nothing of them.
if [ "${1:-}" != --inside ]; then
    version="$(apt-cache madison nodejs | awk '$3 ~ /^18\./ { print $3; exit }')"
    [ -n "$version" ] || fail "apt-cache knows no Debian nodejs 18"
    (cd "$work" && apt-get download -q "nodejs=$version" "libnode108=$version" node-acorn node-cjs-module-lexer \
        node-undici >/dev/null 2>&1) || fail "apt-get download of Debian's nodejs $version and its modules"
    for package in "$work"/*.deb; do
        dpkg -x "$package" "$work/debian"
    done
    trap - EXIT
    status=0
    unshare --mount bash -c 'mount -t overlay overlay -o "lowerdir=$1/debian/usr/share:/usr/share" /usr/share &&
        exec "$2" --inside "$1" "${@:3}"' - "$work" "$(realpath "$0")" "$@" || status=$?
    rm -rf "$work"
    exit "$status"
fi
work="$2"
shift 2
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat >"$work/bin/node" <<WRAPPER
#!/bin/sh
LD_LIBRARY_PATH="$work/debian/usr/lib/x86_64-linux-gnu" exec "$work/debian/usr/bin/node" "\$@"
WRAPPER
chmod +x "$work/bin/node"
export PATH="$work/bin:$PATH"
[ "$(node --version)" = v18.20.4 ] || [ "$(node --version | cut -d. -f1)" = v18 ] ||
    fail "node on PATH is $(node --version), not Debian's 18"
echo "old_node_test: node on PATH: $(node --version) (Debian's), npm $(npm --version)"

git clone --quiet "$repo" "$work/checkout"
cd "$work/checkout"
scripts/setup
[ -x .node/bin/node ] || fail "scripts/setup left no Node in .node/"
source scripts/node-path.sh
major="$(node -p 'process.versions.node.split(".")[0]')"
[ "$major" -ge 20 ] || fail "the scripts' node is $(node --version)"
echo "old_node_test: the scripts run node $(node --version)"
# A second setup changes nothing and says nothing.
[ -z "$(scripts/setup 2>&1)" ] || fail "a second scripts/setup printed something"

files=("$@")
[ "${#files[@]}" -gt 0 ] || files=(all)
cd ui
npm run --silent build >/dev/null
if [ "${files[0]}" = all ]; then
    npm run --silent test:browser:built
else
    npx vite build --logLevel warn --config tests/browser/seeded-page/vite.config.js
    node --test --test-concurrency=1 "${files[@]}"
fi
echo "old_node_test: passed"
