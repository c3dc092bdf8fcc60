# Sourced by every script that runs node or npm: puts the project's own Node first on PATH when scripts/setup has
# installed one (into .node/, because the machine's was older than NODE_MAJOR_MIN). The machine's node stays as it is.
NODE_MAJOR_MIN=20
NODE_LOCAL_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.node"
if [ -x "$NODE_LOCAL_DIR/bin/node" ]; then
    case ":$PATH:" in
        *":$NODE_LOCAL_DIR/bin:"*) ;;
        *) export PATH="$NODE_LOCAL_DIR/bin:$PATH" ;;
    esac
fi
