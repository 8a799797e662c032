#!/usr/bin/env bash
# Installs the build into a temporary prefix as `cmake --install` does for a user and checks what a
# desktop installation needs: both programs in bin, the desktop entry (valid), the icon, the style files
# and the README; then starts the installed program, which must apply the "Nacht" setup's style from
# <prefix>/share/pegrix and end with status 0 on SIGTERM; finally builds the Debian package with cpack
# and checks its dependencies and files.
# Usage: install_test.sh <build folder>
set -euo pipefail
build=$1
tmp=$(mktemp -d)
pid=""
cleanup() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

expected=(
  bin/pegrix
  bin/pegrix-analyse
  bin/pegrix-station
  lib/systemd/system/pegrix-station.service
  share/applications/pegrix.desktop
  share/icons/hicolor/scalable/apps/pegrix.svg
  share/pegrix/Amakrits.Style
  share/pegrix/Transparent.Style
  share/doc/pegrix/README.md
)
for f in "${expected[@]}"; do
  [[ -e "$prefix/$f" ]] || fail "missing after install: $f"
  echo "installed: $f"
done
[[ -x "$prefix/bin/pegrix" && -x "$prefix/bin/pegrix-analyse" && -x "$prefix/bin/pegrix-station" ]] || fail "programs not executable"
grep -q "^ExecStart=$prefix/bin/pegrix-station " "$prefix/lib/systemd/system/pegrix-station.service" ||
  fail "the station's unit does not start the installed program"
ldd "$prefix/bin/pegrix-station" | grep -q Qt6Widgets && fail "the station links QtWidgets"

desktop=$prefix/share/applications/pegrix.desktop
desktop-file-validate "$desktop" || fail "desktop entry not valid"
grep -q '^Exec=pegrix$' "$desktop" || fail "desktop entry does not start pegrix"
grep -q '^Icon=pegrix$' "$desktop" || fail "desktop entry names another icon"
grep -q '^GenericName\[de\]=' "$desktop" || fail "desktop entry has no German name"
grep -q '^GenericName=' "$desktop" || fail "desktop entry has no English name"

# The installed program: settings that select "Nacht" (setup index 1, style "Amakrits.Style"), a debug log
# beside the program that records which style file it applied, no sound device of the machine involved.
docs=$tmp/docs
mkdir -p "$docs/Pegrix 2023"
printf '[Form]\r\nSetup=1\r\n' >"$docs/Pegrix 2023/Pegrix 2023.ini"
printf 'pcm.pegrix_none {\n    type hw\n    card 99\n}\n' >"$tmp/asound.conf"
: >"$prefix/bin/debug.log"
QT_QPA_PLATFORM=offscreen PEGRIX_DOCUMENTS=$docs ALSA_CONFIG_PATH=$tmp/asound.conf \
  JACK_DEFAULT_SERVER=pegrix_nobody_runs_this JACK_NO_START_SERVER=1 \
  "$prefix/bin/pegrix" N >"$tmp/program.log" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  grep -q 'TfrmMain.FormShow - Ende' "$prefix/bin/debug.log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -q 'TfrmMain.FormShow - Ende' "$prefix/bin/debug.log" || { cat "$tmp/program.log" >&2; fail "installed program did not finish its start"; }
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[[ $status -eq 0 ]] || { cat "$tmp/program.log" >&2; fail "installed program ended with status $status on SIGTERM"; }
style_line=$(grep 'Style' "$prefix/bin/debug.log" | tail -1)
echo "debug log: $style_line"
[[ "$style_line" == *"$prefix/share/pegrix/Amakrits.Style"* ]] || { cat "$prefix/bin/debug.log" >&2; fail "installed program did not apply its installed style file"; }
[[ -f "$docs/Pegrix 2023/Pegrix 2023.ini" ]] && grep -q '^Width=' "$docs/Pegrix 2023/Pegrix 2023.ini" || fail "settings not written at the end"
# The Debian package of the same build: its dependencies and its files.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$tmp"/package/pegrix_*.deb)
dpkg-deb -I "$deb" | tee "$tmp/info.txt" | grep -E '^ (Package|Version|Depends):'
depends=$(grep '^ Depends:' "$tmp/info.txt")
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libportaudio2 libsndfile1 libqt6svg6; do
  [[ "$depends" == *"$p"* ]] || fail "package does not depend on $p"
done
dpkg-deb -c "$deb" >"$tmp/files.txt"
for f in usr/bin/pegrix usr/bin/pegrix-analyse usr/bin/pegrix-station usr/lib/systemd/system/pegrix-station.service \
         usr/share/applications/pegrix.desktop \
         usr/share/icons/hicolor/scalable/apps/pegrix.svg usr/share/pegrix/Amakrits.Style \
         usr/share/pegrix/Transparent.Style usr/share/doc/pegrix/README.md; do
  grep -q "\./$f\$" "$tmp/files.txt" || fail "package lacks $f"
done
echo "install_test: ok"
