#!/bin/sh
# Lays out an installed Quelmarin in folder $1 for its first start:
#   - "unidad.txt" naming the data folder $1/datos (one line, CR LF);
#   - the first-run marker "contrreg.dll" holding 0, so that the first start
#     runs the first-run set-up;
#   - the set-up files "barras.reg", "form.reg" and "Numletras.ocx" (the
#     folder c:\Quelmarin\ of the set-up is the installation folder);
#   - an empty register database $1/datos/boleta.mdb.
# Existing files are never replaced, so running it again changes nothing.
set -e
DIR="$1"
[ -n "$DIR" ] || { echo "usage: $0 <installation folder>" >&2; exit 2; }
SETUP="$(cd "$(dirname "$0")" && pwd)/setup"
mkdir -p "$DIR/datos"
DIR="$(cd "$DIR" && pwd)"
[ -e "$DIR/unidad.txt" ] || printf '%s\r\n' "$DIR/datos" > "$DIR/unidad.txt"
[ -e "$DIR/contrreg.dll" ] || printf '0\r\n' > "$DIR/contrreg.dll"
for f in barras.reg form.reg Numletras.ocx; do
  [ -e "$DIR/$f" ] || cp "$SETUP/$f" "$DIR/$f"
done
[ -e "$DIR/datos/boleta.mdb" ] || "$DIR/quelmarin-nuevabase" "$DIR/datos"
