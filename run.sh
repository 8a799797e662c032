#!/usr/bin/env bash
# Installs what is missing, builds Pegrix (Release) and starts it with the given parameters
# (none = a measuring instance in mode N).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target pegrix pegrix-analyse -j "$(nproc 2>/dev/null || echo 2)"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run.sh: no display available; starting on Qt's offscreen platform (measuring, saving and serving viewers go on)" >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec build/release/src/shell/pegrix "$@"
