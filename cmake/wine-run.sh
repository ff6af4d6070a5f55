#!/bin/sh
# The cross build's emulator: runs a Windows program under Wine.
# Wine has been seen to hang at a program's exit after printing everything,
# when programs start together as a parallel build lists the tests of its
# test programs. A listing has no side effects, so one that has not ended
# in 40 s is killed and run again, three tries at most; its output is passed
# on only from the try that ended.
case " $* " in
  *" --gtest_list_tests "*) ;;
  *) exec wine "$@" ;;
esac

out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
for try in 1 2 3; do
  status=0
  timeout -k 5 40 wine "$@" >"$out" || status=$?
  [ "$status" -eq 124 ] || [ "$status" -eq 137 ] || { cat "$out"; exit "$status"; }
  echo "wine-run: listing $1 did not end in 40 s (try $try of 3)" >&2
done
cat "$out"
exit 124
