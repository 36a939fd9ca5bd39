#!/usr/bin/env bash
# Builds the viewer and starts it on the given picture, or on the bundled sample.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh"
stage="$here/build/release/stage"
if [ $# -eq 0 ]; then
  set -- "$stage/resources/sample/sample.jpg"
fi
exec "$stage/glimmora" "$@"
