#!/bin/sh
# Lays out the default data folder of an installed Quelmarin in folder $1:
# "unidad.txt" naming $1/datos, the first-run marker "contrreg.dll" and an
# empty register database. Existing files are never replaced.
set -e
DIR="$1"
[ -n "$DIR" ] || { echo "usage: $0 <installation folder>" >&2; exit 2; }
mkdir -p "$DIR/datos"
[ -e "$DIR/unidad.txt" ] || printf '%s\r\n' "$DIR/datos" > "$DIR/unidad.txt"
[ -e "$DIR/contrreg.dll" ] || printf '0\r\n' > "$DIR/contrreg.dll"
[ -e "$DIR/datos/boleta.mdb" ] || "$DIR/quelmarin-nuevabase" "$DIR/datos"
