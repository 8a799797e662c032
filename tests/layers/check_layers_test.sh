#!/usr/bin/env bash
# scripts/check-layers on a copy of the tree: it holds as the tree is, and each planted offence below makes
# it fail naming the file and line of the offence (and a harmless look-alike does not).
# Usage: check_layers_test.sh <source tree>
set -uo pipefail
src_tree=${1:?source tree}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$src_tree/scripts" "$src_tree/src" "$work/tree/"
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

fresh_copy
if ! "$work/tree/scripts/check-layers" 2>"$work/out"; then
  fail "the tree as it is does not pass:"
  cat "$work/out" >&2
fi

# file | line number the offence is on | content (\n between lines) | expected: fail or pass
cases=(
  "src/outputs/PlantedWidget.h|3|#pragma once\n// a service that shows something\n#include <QWidget>|fail"
  "src/outputs/PlantedWidgets.cpp|1|#include <QtWidgets/QLabel>|fail"
  "src/session/PlantedDialog.cpp|2|#include <QObject>\n#include <QMessageBox>|fail"
  "src/network/PlantedWait.cpp|3|void f(QObject* o)\n{\n    QMetaObject::invokeMethod(o, [] {}, Qt::BlockingQueuedConnection);\n}|fail"
  "src/shell/PlantedLoop.cpp|2|void g()\n{ QCoreApplication::processEvents(); }|fail"
  "src/interfaces/PlantedEventLoop.cpp|1|QEventLoop loop;|fail"
  "src/interfaces/PlantedWindow.cpp|1|#include <QWidget>|pass"
  "src/network/PlantedComment.cpp|1|// no Qt::BlockingQueuedConnection here, and no processEvents|pass"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line content expected <<<"$c"
  printf '%b\n' "$content" >"$work/tree/$file"
  "$work/tree/scripts/check-layers" 2>"$work/out"
  rc=$?
  rm -f "$work/tree/$file"
  if [[ $expected == fail ]]; then
    ((rc != 0)) || fail "$file: planted offence passed"
    grep -q "^$file:$line: " "$work/out" || {
      fail "$file: no offence named $file:$line; the check said:"
      cat "$work/out" >&2
    }
  else
    ((rc == 0)) || {
      fail "$file: harmless line failed the check:"
      cat "$work/out" >&2
    }
  fi
done

# A service folder that links QtWidgets.
echo 'target_link_libraries(pegrix_outputs PUBLIC Qt6::Widgets)' >>"$work/tree/src/outputs/CMakeLists.txt"
line=$(grep -n 'Qt6::Widgets' "$work/tree/src/outputs/CMakeLists.txt" | head -1 | cut -d: -f1)
if "$work/tree/scripts/check-layers" 2>"$work/out"; then
  fail "outputs linking QtWidgets passed"
elif ! grep -q "^src/outputs/CMakeLists.txt:$line: " "$work/out"; then
  fail "outputs linking QtWidgets not named with its line; the check said:"
  cat "$work/out" >&2
fi

if ((failures)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "check-layers: every planted offence found" >&2
