#!/usr/bin/env bash
# What outside input can reach a shell or a path. The data root goes into
# the command lines of the configuration capture: whatever its characters
# (quotes, blanks, $( ), backquotes, ;, a leading -, glob characters) the
# commands copy the files below it and run nothing else. Child command
# variables are run as one program with one argument, never through a shell.
. "$(dirname "$0")/lib.sh"

# A root named NAME (relative to the working directory) holding a machine.
make_root() {
    local r=$1
    for f in stat loadavg uptime; do step_file "$r" "proc/$f" "modern/$f.1"; done
    for f in cpuinfo version; do step_file "$r" "proc/$f" "modern/$f"; done
    mkdir -p "$r/etc" && echo "Fixture Linux release 1" >"$r/etc/fixture-release"
}

while IFS= read -r root; do
    rm -rf run && mkdir run && cd run || exit 1
    make_root "./$root"
    ZOLT_ROOT=$root ZOLTDEBUG=1 timeout 20 "$ZOLT_BIN" -F rec.zolt -c 1 -s 0 >out 2>err; rc=$?
    check "root [$root]: status" 0 "$rc"
    ls "$WORK" | grep -q '^pwned' && fail "root [$root]: a command of the root was run"
    rm -f "$WORK"/pwned*
    check "root [$root]: version captured" \
        "$(sed 's/^/BBBP,xxx,\/proc\/version,"/; s/$/"/' "$ZOLT_FIXTURES/modern/version")" \
        "$(grep '^BBBP,[0-9]*,/proc/version,' rec.zolt | sed 's/^BBBP,[0-9]*,/BBBP,xxx,/')"
    check "root [$root]: release captured" 'BBBP,xxx,/etc/release,"Fixture Linux release 1"' \
        "$(grep '^BBBP,[0-9]*,/etc/release,' rec.zolt | sed 's/^BBBP,[0-9]*,/BBBP,xxx,/')"
    cd "$WORK" || exit 1
done <<ROOTS
plain
with blank
it's quoted
"double"
\$(touch $WORK/pwned1)
\`touch $WORK/pwned2\`
x;touch $WORK/pwned3;y
x|touch $WORK/pwned4
-A
--version
*
?x[a]
ROOTS

# Child commands: the whole value up to a blank or & is the program, run
# without a shell, so ;, $( ) and | are no more than characters of a name.
for v in 'true;touch pwned5' '$(touch pwned6)' 'x|touch pwned7' '/bin/true&&touch pwned8'; do
    ZOLT_START=$v ZOLT_SNAP=$v ZOLT_END=$v ZOLTDEBUG=1 timeout 20 "$ZOLT_BIN" -F rec.zolt -c 1 -s 0 \
        >out 2>err
    ls | grep -q '^pwned' && fail "child command [$v] went through a shell"
done
# Mount points come from the mount table below the data root: one naming a
# FIFO or a terminal is looked at, not opened, so the run neither hangs on
# the FIFO nor takes the terminal.
rm -rf mt && make_root mt
mkfifo mt/fifo
printf '/dev/x /fifo ext4 rw 0 0\n/dev/y /tty ext4 rw 0 0\n/dev/z / ext4 rw 0 0\n' >mt/etc/mtab
ln -s /dev/tty mt/tty
rm -f rec.zolt
ZOLT_ROOT=$PWD/mt ZOLTDEBUG=1 timeout 10 "$ZOLT_BIN" -F rec.zolt -c 2 -s 0 >out 2>err </dev/null
check "mount table naming a FIFO: status" 0 "$?"
check "mount table naming a FIFO: columns" "JFSFILE,JFS Filespace %Used $(hostname | cut -d. -f1),/fifo,/tty,/" \
    "$(grep '^JFSFILE,JFS' rec.zolt)"
finish
