#!/usr/bin/env bash
# A user's clone has nothing beside it: the committed tree, cloned alone into
# an empty directory, builds and passes its unit tests and a whole recording
# on its own fixtures.
. "$(dirname "$0")/lib.sh"
if ! git -C "$ZOLT_SRC" rev-parse --verify -q HEAD >/dev/null 2>&1; then
    echo "not a git checkout: nothing to clone"
    exit 77
fi
mkdir lonely
git clone -q "$ZOLT_SRC" lonely/zolt || fail "git clone"
[ -e lonely/shared ] && fail "something stands beside the clone"
cd lonely/zolt
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >../configure.log 2>&1 || fail "configure: $(tail -5 ../configure.log)"
cmake --build build -j4 >../build.log 2>&1 || fail "build: $(grep -m5 error ../build.log)"
build/tests/zolt_unit --gtest_brief=1 >../unit.log 2>&1 || fail "unit tests in the clone: $(grep -m10 -E 'FAILED|missing fixture' ../unit.log)"
(cd build && ctest -R 'e2e.test_(whole_run|lpar)$' --output-on-failure >../../e2e.log 2>&1) ||
    fail "whole runs in the clone: $(tail -20 ../e2e.log)"
checks=$((checks + 1))
grep -rn --include='*.txt' --include='*.sh' --include='*.cpp' --include='*.h' --exclude-dir=build \
    -e '\.\./shared' . && fail "the clone reads outside itself"
finish
