# split's filter for one chunk of flp-decode's CSV view (lib/chunks.mjs):
# writes standard input to "$FILE", says its name on descriptor 3, and
# waits for a line on descriptor 4 before split cuts the next. Where
# flp-parquet is gone (kill -9) the name cannot be said: split is stopped
# ($PPID), and flp-decode with it, so that no more chunks are cut.
# A full disk or a file-size limit (SIGXFSZ ignored: cat's write fails
# with "File too large") is said as the system's reason alone, on
# standard error, for flp-parquet to say with the folder.
trap "" PIPE XFSZ
if ! said=$(cat 2>&1 >"$FILE"); then
  printf '%s\n' "${said##*: }" >&2
  exit 1
fi
{ printf "%s\n" "$FILE" >&3 && read -r go <&4; } || kill $PPID
