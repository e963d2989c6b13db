#!/usr/bin/env bash
# Installs what is needed, builds Release and starts the stand-alone application.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/Quavrel_artefacts/Release/Standalone/Quavrel" "$@"
