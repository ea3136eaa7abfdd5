# The command-line cases' shared words, sourced by test_cli.sh and
# test_summary.sh: $decode is flp-decode; run leaves its stdout in out,
# its stderr in err and its status in status.
fail() { echo "FAILED: $*"; exit 1; }
run() {
  "$decode" "$@" >out 2>err
  status=$?
  head -c 3000 out; cat err
}
expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
expect_out() { grep -qF -- "$1" out || fail "stdout has no: $1"; }
expect_err() { grep -qF -- "$1" err || fail "stderr has no: $1"; }
