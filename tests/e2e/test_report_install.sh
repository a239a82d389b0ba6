#!/usr/bin/env bash
# cmake --install puts both programs and both manual pages under the prefix;
# the installed zolt-report needs nothing from the source tree; the pages
# render without a warning.
. "$(dirname "$0")/lib.sh"
: "${ZOLT_REPORT:?}"
build=$(dirname "$ZOLT_BIN")
cmake --install "$build" --prefix "$WORK/prefix" >/dev/null
check "installed" 0 $?
check "files under the prefix" "bin/zolt
bin/zolt-report
share/man/man1/zolt-report.1
share/man/man1/zolt.1" "$(cd "$WORK/prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
cp "$ZOLT_SRC/tests/fixtures/recordings/lpar.zolt" .
env -i PATH=/usr/bin:/bin "$WORK/prefix/bin/zolt-report" lpar.zolt 2>/dev/null
check "the installed report program" 0 $?
check "with the charting library inside" 1 "$(grep -c '<script>/\*! https://github.com/leeoniya/uPlot (v1.6.32) \*/' lpar.html)"
"$WORK/prefix/bin/zolt" -V >out.txt
check "the installed zolt" "zolt verion 12a" "$(cat out.txt)"
if command -v groff >/dev/null; then
    for page in zolt zolt-report; do
        check "$page(1) renders cleanly" "" "$(groff -man -Tutf8 -ww "$WORK/prefix/share/man/man1/$page.1" 2>&1 >/dev/null)"
        check "$page(1) has its name" 1 "$(groff -man -Tutf8 "$WORK/prefix/share/man/man1/$page.1" 2>/dev/null | sed 's/.\x08//g' | grep -c "^NAME$")"
    done
else
    fail "groff is needed to check the manual pages"
fi
finish
