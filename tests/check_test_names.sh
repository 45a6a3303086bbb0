#!/bin/sh
# Every registered test's name says what it tried: no parameter that
# GoogleTest could only print as raw bytes, and no two cases under one name.
# $1 is ctest; run in the build tree.
names=$("$1" -N | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -z "$names" ]; then
  echo "no tests listed"
  exit 1
fi
status=0
raw=$(printf '%s\n' "$names" | grep -e '-byte object <')
if [ -n "$raw" ]; then
  echo "tests whose parameter shows only as bytes (give its type a PrintTo):"
  printf '%s\n' "$raw"
  status=1
fi
twice=$(printf '%s\n' "$names" | sort | uniq -d)
if [ -n "$twice" ]; then
  echo "names shared by more than one test:"
  printf '%s\n' "$twice"
  status=1
fi
exit $status
