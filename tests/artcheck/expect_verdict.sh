#!/usr/bin/env bash
# Runs one misbehaviour case under the agent RUNS times and checks the
# verdict each time. RULE is the row of art_rules.def an abort must name
# ("-" for none). EXPECTED (extended regular expressions) is one of:
#   -              the case keeps every rule: it prints nothing, exits 0;
#   throws:WHAT    the case's native threw, as ART throws: the one output
#                  line is "CASE threw WHAT", and the JVM exits 0;
#   fatal:WHAT     the JVM's own fatal error, a line matching WHAT, and the
#                  abort, with no line of the agent's;
#   WHAT           the agent stopped the JVM as ART does: exactly one
#                  "JNI DETECTED ERROR IN APPLICATION: WHAT" message (its
#                  lines joined by "~" where ART's takes more than one), the
#                  line "    rule RULE (ART SOURCE): ...", then the abort.
# Usage: expect_verdict.sh RULE EXPECTED RUNS java ARGS...
export LC_ALL=C  # a message may show bytes that are not UTF-8
set -uo pipefail  # so the output is matched from a here-string: grep -q ending a pipe early fails it
rule=$1
expected=$2
runs=$3
shift 3

verdict() {
  local out=$1 status=$2 agent
  agent=$(printf '%s\n' "$out" | grep -c '^JNI DETECTED ERROR IN APPLICATION: ')
  case $expected in
    -)
      if [ "$status" -ne 0 ] || [ -n "$out" ]; then
        echo "expected silence and exit 0, got exit $status"
        return 1
      fi ;;
    throws:*)
      if [ "$status" -ne 0 ] || [ "$(printf '%s\n' "$out" | wc -l)" -ne 1 ] ||
         ! grep -Eq "^[A-Za-z]+ threw ${expected#throws:}\$" <<<"$out"; then
        echo "expected one line 'CASE threw ${expected#throws:}' and exit 0, got exit $status"
        return 1
      fi ;;
    fatal:*)
      if [ "$agent" -ne 0 ] || [ "$status" -ne 134 ] ||
         ! grep -Eq "${expected#fatal:}" <<<"$out"; then
        echo "expected the JVM's fatal error '${expected#fatal:}' and exit 134, got exit $status"
        return 1
      fi ;;
    *)
      if [ "$agent" -ne 1 ]; then
        echo "expected one 'JNI DETECTED ERROR IN APPLICATION' line, got $agent"
        return 1
      fi
      # ART's message may take more than one line: they are matched joined
      # by "~", up to the line that names the rule.
      message=$(awk '/^JNI DETECTED ERROR IN APPLICATION: /{on=1} /^    rule /{on=0} on' <<<"$out" |
                paste -sd '~' -)
      if ! grep -Eq "^JNI DETECTED ERROR IN APPLICATION: $expected\$" <<<"$message"; then
        echo "the message does not match: JNI DETECTED ERROR IN APPLICATION: $expected"
        return 1
      fi
      if [ "$rule" != - ] && ! grep -q "^    rule $rule (" <<<"$out"; then
        echo "the abort does not name the rule $rule"
        return 1
      fi
      if [ "$status" -ne 134 ]; then
        echo "expected the JVM to abort (exit 134), got exit $status"
        return 1
      fi ;;
  esac
}

for ((run = 1; run <= runs; run++)); do
  out=$("$@" 2>&1)
  status=$?
  if ! verdict "$out" "$status"; then
    printf '%s\n' "$out"
    [ "$runs" -gt 1 ] && echo "(run $run of $runs)"
    exit 1
  fi
done
printf '%s\n' "$out"
