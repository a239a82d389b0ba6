#!/usr/bin/env bash
# Names from outside are data: an interface "v,x", a mount point with a comma
# and one with a line end, process names holding a comma, terminal controls
# and a line end, a host name with a line end and a "/", and two long disk
# names that share their first 31 characters. The recording keeps every data
# line under its header, forges no line, stays in the working directory, and
# tells the two disks apart.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1

long=ide/host0/bus0/target0/lun0/part
for n in 0 1 2; do
    s=$([ "$n" = 2 ] && echo 2 || echo 1)
    step_file "steps/$n" proc/stat "modern/stat.$s"
    mkdir -p "steps/$n/proc/net" "steps/$n/etc" "steps/$n/mnt/m,evil" "steps/$n/mnt/n"$'\n'"ewline"
    grow=$([ "$n" = 2 ] && echo 1 || echo 0)
    {
        echo 'Inter-|   Receive                                                |  Transmit'
        echo ' face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed'
        echo "    lo: $((1000 + grow * 10240)) 10 0 0 0 0 0 0 $((1000 + grow * 10240)) 10 0 0 0 0 0 0"
        echo "   v,x: $((5000 + grow * 20480)) 20 0 0 0 0 0 0 $((7000 + grow * 40960)) 30 0 0 0 0 0 0"
    } >"steps/$n/proc/net/dev"
    {
        echo "   8       0 sda 100 0 $((800 + grow * 2000)) 10 100 0 800 10 0 10 20"
        echo "   3       1 ${long}1 100 0 $((800 + grow * 1000)) 10 100 0 800 10 0 10 20"
        echo "   3       2 ${long}2 100 0 $((800 + grow * 30000)) 10 100 0 800 10 0 10 20"
    } >"steps/$n/proc/diskstats"
    printf '%s\n' '/dev/sda1 / ext4 rw 0 0' '/dev/sdb1 /mnt/m,evil ext4 rw 0 0' \
        '/dev/sdc1 /mnt/n\012ewline ext4 rw 0 0' >"steps/$n/etc/mtab"
    # Busy processes whose names hold a comma, ESC ] ... BEL and a line end.
    pid=500
    for name in 'a,b' $'\e]2;PWNED\a' $'x\nCPU_ALL,T0002,99'; do
        pid=$((pid + 1))
        mkdir -p "steps/$n/proc/$pid"
        printf '%d (%s) R 1 1 1 0 -1 4194304 100 0 0 0 %d 0 0 0 20 0 1 0 77564 2650112 414 18446744073709551615 1 2 3 0 0 0 0 6 65536 0 0 0 17 1 0 0 0 0 0 1 2 3 4 5 6 7 0\n' \
            "$pid" "$name" $((100 + grow * 600)) >"steps/$n/proc/$pid/stat"
        echo '647 448 422 19 0 91 0' >"steps/$n/proc/$pid/statm"
    done
done
export ZOLT_TEST_STEPS=$PWD/steps

# The host name holds a "/" and lines of its own.
mkdir run && cd run
ZOLT_TEST_HOST=$'a/b\nCPU_ALL,T0002,99,0,0,1,,15\nZ' "$ZOLT_SEAM" -f -s 60 -c 2 -t >../stdout 2>../stderr
check "exit status" 0 $?
cd ..
check "the recording is in the working directory, its name rid of / , and line ends" \
    "a_b_CPU_ALL_T0002_99_0_0_1__15_Z_080305_1405.zolt" "$(ls run)"
out=$(ls run/*.zolt | head -1)
check_snapshots "fields under their headers" "$out"
check "the host line" 'AAA,host,a/b_CPU_ALL_T0002_99_0_0_1__15_Z' "$(grep '^AAA,host' "$out")"
check "no forged lines" "" "$(grep -n 'CPU_ALL,T0002,99' "$out")"
# (The configuration capture quotes the machine's own files, tabs and all.)
check "no control bytes" "" "$(grep -v '^BBBP,' "$out" | tr -d '\n\040-\176' | od -An -c)"
check "the interface's header" \
    'NET,Network I/O a/b_CPU_ALL_T0002_99_0_0_1__15_Z,lo-read-KB/s,v_x-read-KB/s,lo-write-KB/s,v_x-write-KB/s,' \
    "$(grep '^NET,Network' "$out")"
check "the filesystems' header" \
    'JFSFILE,JFS Filespace %Used a/b_CPU_ALL_T0002_99_0_0_1__15_Z,/,/mnt/m_evil,/mnt/n_ewline' \
    "$(grep '^JFSFILE,JFS' "$out")"
check "the TOP lines, 14 fields each" "TOP,0000501,T0002,10.0,10.0,0.0,2588,1792,76,0,1688,0,0,a_b
TOP,0000502,T0002,10.0,10.0,0.0,2588,1792,76,0,1688,0,0,_]2;PWNED_
TOP,0000503,T0002,10.0,10.0,0.0,2588,1792,76,0,1688,0,0,x" \
    "$(grep '^TOP,0' "$out" | sort)"
# Each long disk keeps its own figures, under its name cut at 31 characters.
check "the disk read header" "DISKREAD,Disk Read KB/s a/b_CPU_ALL_T0002_99_0_0_1__15_Z,sda,${long:0:31},${long:0:31}" \
    "$(grep '^DISKREAD,Disk' "$out")"
check "each disk its own reads" "DISKREAD,T0002,16.7,8.3,250.0" "$(grep '^DISKREAD,T0002' "$out")"

# A run name with a comma and a line end is one field of the header lines.
mkdir run2 && cd run2
"$ZOLT_SEAM" -F out.zolt -s 60 -c 2 -r $'r,u\nn' >/dev/null 2>&1
check "exit status with -r" 0 $?
check "the run name" "AAA,runname,r_u_n" "$(grep '^AAA,runname' out.zolt)"
check_snapshots "fields under their headers with -r" out.zolt
cd ..
finish
