# split's filter for one chunk of flp-decode's CSV view (lib/chunks.mjs):
# writes standard input to "$FILE", says its name on descriptor 3, and
# waits for a line on descriptor 4 before split cuts the next. Where
# flp-parquet is gone (kill -9) the name cannot be said: split is stopped
# ($PPID), and flp-decode with it, so that no more chunks are cut.
trap "" PIPE
cat >"$FILE" && { printf "%s\n" "$FILE" >&3 && read -r go <&4 || kill $PPID; }
