#!/usr/bin/env bash
# vertek-host.exe with fake-importer.exe in the place of the desktop window, under wine:
#   host_link_test.sh WINE-RUN VERTEK-HOST.EXE FAKE-IMPORTER.EXE
# Checks the block's fields and the exit code when the answer arrives (the window found beside
# the host, arguments with blanks, quotes, trailing backslashes and letters outside ASCII passed
# on), and the exit codes without an answer and on bad usage.
set -uo pipefail
wine_run=$1
host=$2
fake=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/vertek-hostlink.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
winpath() { local p=${1//\//\\}; echo "Z:$p"; }  # wine's Z: drive is the root

# run ARGS...: sets out (stdout without CRs) and rc.
run() {
  out=$("$wine_run" "$@" 2>"$work/stderr" | tr -d '\r')
  rc=${PIPESTATUS[0]}
}
expect_rc() {  # expect_rc WANTED CASE
  if [ "$rc" != "$1" ]; then
    fail "$2: exit code $rc, expected $1"
    cat "$work/stderr" >&2
  fi
}

# The answer, with the window found as vertek-gui.exe beside vertek-host.exe.
cp "$host" "$work/vertek-host.exe"
cp "$fake" "$work/vertek-gui.exe"
origen='C:\Mis datos\Año "2024"\lechería.rak'
destino='C:\Salida\中\ración\'
run "$work/vertek-host.exe" "$origen" "$destino" 1
expect_rc 0 "answer"
expected="Aviso=4
ArchivoOrigen=$origen
ArchivoDestino=C:\\Salida\\?\\ración\\
DirPendiente=1"
if [ "$(echo "$out" | head -n 4)" != "$expected" ]; then
  fail "answer: the block printed differs"
  diff <(echo "$expected") <(echo "$out" | head -n 4) >&2
fi
if ! echo "$out" | grep -Eq '^VentanaAnfitrion=[1-9][0-9]*$'; then
  fail "answer: no host window in the block: $(echo "$out" | tail -n 1)"
fi

# --gui and an option-looking argument after --; DirPendiente 0.
run "$host" --timeout 60 --gui "$(winpath "$fake")" -- --a "" 0
expect_rc 0 "answer through --gui"
if ! echo "$out" | grep -qx 'ArchivoOrigen=--a' || ! echo "$out" | grep -qx 'ArchivoDestino=' ||
  ! echo "$out" | grep -qx 'DirPendiente=0'; then
  fail "answer through --gui: $out"
fi

# No answer: the time runs out, or the window ends without one.
run "$host" --gui "$(winpath "$fake")" --timeout 1 --colgado
expect_rc 1 "timeout"
if echo "$out" | grep -q '^Aviso='; then fail "timeout: printed an answer"; fi
run "$host" --gui "$(winpath "$fake")" --sin-aviso
expect_rc 1 "ended without an answer"

# Bad usage, and a window that cannot be started.
run "$host" --timeout abc
expect_rc 2 "bad timeout"
run "$host" --gui
expect_rc 2 "--gui without a path"
run "$host" --gui "$(winpath "$work/missing.exe")"
expect_rc 2 "missing window program"

if [ "$failures" -ne 0 ]; then
  echo "host_link: $failures failed" >&2
  exit 1
fi
echo "host_link: all checks passed"
