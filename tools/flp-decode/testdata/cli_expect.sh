# The command-line cases' shared words, sourced by test_cli.sh and
# test_summary.sh: $decode is flp-decode; run leaves its stdout in out,
# its stderr in err and its status in status.
fail() { echo "FAILED: $*"; exit 1; }
contracts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../tests/schemas" && pwd)/contracts.py
# Every output another tool reads (the JSON of --summary, --log, --schema,
# the page's data, a failure's first line) is held to its schema.
run() {
  "$decode" "$@" >out 2>err
  status=$?
  head -c 3000 out; cat err
  /usr/bin/python3 "$contracts" output out err "$status" -- "$decode" "$@" || fail "a contract is broken"
}
expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
expect_out() { grep -qF -- "$1" out || fail "stdout has no: $1"; }
expect_err() { grep -qF -- "$1" err || fail "stderr has no: $1"; }
