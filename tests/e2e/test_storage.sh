#!/usr/bin/env bash
# Disks, disk groups and filesystems in whole recordings: a disk list that
# changes between readings, old kernels with /proc/partitions and with the
# disk_io line, a machine of 300 disks, this machine, the rrdtool lines
# through the real rrdtool, and the ends with status 7 and 9.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1

# The lines of the storage sections, in file order.
storage_lines() { grep -E '^(DISK|ERROR|BBBG|DG|JFSFILE|rrdtool update (disk|dg|jfs))' "$1"; }

# roots DIR KERNEL_PATH FIXTURE... : DIR/0, DIR/1, ... one fixture a step,
# each with the same /proc/stat.
roots() {
    local dir=$1 path=$2 n=0
    shift 2
    for f in "$@"; do
        step_file "$dir/$n" "$path" "$f"
        step_file "$dir/$n" proc/stat modern/stat.1
        n=$((n + 1))
    done
}

# --- A device appears in the middle of the list, then one vanishes --------
roots steps proc/diskstats disk-steps/diskstats.0 disk-steps/diskstats.1 \
    disk-steps/diskstats.2 disk-steps/diskstats.3
printf 'proc /proc proc rw 0 0\ngone /not/here ext4 rw 0 0\n' >steps/0/etc_mtab
mkdir -p steps/0/etc && mv steps/0/etc_mtab steps/0/etc/mtab
printf 'g1 sda sdc\ng2 nvme0n1 sdb\n' >groups
ZOLT_TEST_STEPS=$PWD/steps "$ZOLT_SEAM" -F out.zolt -c 3 -s 10 -g groups >/dev/null 2>err.txt
check "stepped: exit status" 0 $?
check "stepped: the group disk that is not there yet" \
    "ERROR zolt:diskgroup file - failed to find disk=sdb for group=g2 disks know=3" "$(cat err.txt)"
check "stepped: AAA disks" "AAA,disks,3," "$(grep '^AAA,disks,' out.zolt)"
check "stepped: lines" "DISKBUSY,Disk %Busy alpha,sda,sdc,nvme0n1
DISKREAD,Disk Read KB/s alpha,sda,sdc,nvme0n1
DISKWRITE,Disk Write KB/s alpha,sda,sdc,nvme0n1
DISKXFER,Disk transfers per second alpha,sda,sdc,nvme0n1
DISKBSIZE,Disk Block Size alpha,sda,sdc,nvme0n1
JFSFILE,JFS Filespace %Used alpha
ERROR,T0001, no pressure stall information: /proc/pressure is absent
JFSFILE,T0001
DISKBUSY,T0001,20.0,0.0,50.0
DISKREAD,T0001,40.0,0.0,400.0
DISKWRITE,T0001,20.0,0.0,0.0
DISKXFER,T0001,15.0,0.0,100.0
DISKBSIZE,T0001,4.0,0.0,4.0
BBBG,000,User Defined Disk Groups Name,Disks
BBBG,001,g1,sda,sdc
BBBG,002,g2,nvme0n1
DGBUSY,Disk Group Busy alpha,g1,g2
DGREAD,Disk Group Read KB/s alpha,g1,g2
DGWRITE,Disk Group Write KB/s alpha,g1,g2
DGSIZE,Disk Group Block Size KB alpha,g1,g2
DGXFER,Disk Group Transfers/s alpha,g1,g2
DGBUSY,T0001,10.0,50.0
DGREAD,T0001,40.0,400.0
DGWRITE,T0001,20.0,0.0
DGSIZE,T0001,4.0,4.0
DGXFER,T0001,15.0,100.0
JFSFILE,T0002
ERROR,T0002, disk sdb appeared after the header line: recorded in a new last column
DISKBUSY,Disk %Busy alpha,sda,sdc,nvme0n1,sdb
DISKREAD,Disk Read KB/s alpha,sda,sdc,nvme0n1,sdb
DISKWRITE,Disk Write KB/s alpha,sda,sdc,nvme0n1,sdb
DISKXFER,Disk transfers per second alpha,sda,sdc,nvme0n1,sdb
DISKBSIZE,Disk Block Size alpha,sda,sdc,nvme0n1,sdb
DISKBUSY,T0002,1.0,10.0,0.0,
DISKREAD,T0002,4.0,8.0,0.0,
DISKWRITE,T0002,0.0,0.0,0.0,
DISKXFER,T0002,1.0,2.0,0.0,
DISKBSIZE,T0002,4.0,4.0,0.0,
DGBUSY,T0002,5.5,0.0
DGREAD,T0002,12.0,0.0
DGWRITE,T0002,0.0,0.0
DGSIZE,T0002,4.0,0.0
DGXFER,T0002,3.0,0.0
JFSFILE,T0003
ERROR,T0003, disk sdc has gone: no values while it is away
DISKBUSY,T0003,0.6,,0.0,1.0
DISKREAD,T0003,2.4,,0.0,4.0
DISKWRITE,T0003,0.0,,0.0,0.0
DISKXFER,T0003,0.6,,0.0,1.0
DISKBSIZE,T0003,4.0,,0.0,4.0
DGBUSY,T0003,0.3,0.0
DGREAD,T0003,2.4,0.0
DGWRITE,T0003,0.0,0.0
DGSIZE,T0003,4.0,0.0
DGXFER,T0003,0.6,0.0" "$(storage_lines out.zolt)"
# The header block ends the line before it and ends with a line break.
check "stepped: the disk header block after the PROC header" "PROC|DISKBUSY" \
    "$(grep -E '^(PROC|DISKBUSY),' out.zolt | head -2 | cut -d, -f1 | paste -sd'|')"

# The same run in the rrdtool form, through the real rrdtool.
rm -f out.zolt
ZOLT_TEST_STEPS=$PWD/steps "$ZOLT_SEAM" -R -F out.zolt -c 3 -s 10 -g groups >/dev/null 2>&1
# sdb gets a data source in each file before its first value.
check "rrd: disk and group lines of pass 2" "rrdtool tune diskbusy.rrd DS:sdb_4:GAUGE:20:U:U
rrdtool tune diskread.rrd DS:sdb_4:GAUGE:20:U:U
rrdtool tune diskwrite.rrd DS:sdb_4:GAUGE:20:U:U
rrdtool tune diskxfer.rrd DS:sdb_4:GAUGE:20:U:U
rrdtool tune diskbsize.rrd DS:sdb_4:GAUGE:20:U:U
rrdtool update diskbusy.rrd 1204725911:1.0:10.0:0.0:U
rrdtool update diskread.rrd 1204725911:4.0:8.0:0.0:U
rrdtool update diskwrite.rrd 1204725911:0.0:0.0:0.0:U
rrdtool update diskxfer.rrd 1204725911:1.0:2.0:0.0:U
rrdtool update diskbsize.rrd 1204725911:4.0:4.0:0.0:U
rrdtool update dgbusy.rdd 1204725911:5.5:0.0
rrdtool update dgread.rdd 1204725911:12.0:0.0
rrdtool update dgwrite.rdd 1204725911:0.0:0.0
rrdtool update dgbsize.rdd 1204725911:4.0:0.0
rrdtool update dgxfer.rdd 1204725911:3.0:0.0" "$(grep -E '^rrdtool (update|tune) (disk|dg)' out.zolt | sed -n 11,25p)"
check "rrd: the coming and going devices as comments" "# no pressure stall information: /proc/pressure is absent
# disk sdb appeared after the header line: recorded in a new last column
# disk sdc has gone: no values while it is away" \
    "$(grep '^#' out.zolt)"
mkdir rrd
(
    cd rrd
    for f in diskbusy diskread diskwrite diskxfer diskbsize; do
        rrdtool create $f.rrd --start 1204725800 --step 10 DS:a:GAUGE:20:U:U DS:b:GAUGE:20:U:U \
            DS:c:GAUGE:20:U:U RRA:AVERAGE:0.5:1:10
    done
    for f in dgbusy dgread dgwrite dgbsize dgxfer; do
        rrdtool create $f.rdd --start 1204725800 --step 10 DS:a:GAUGE:20:U:U DS:b:GAUGE:20:U:U \
            RRA:AVERAGE:0.5:1:10
    done
    grep -E '^(rrdtool (update|tune) (disk|dg)|#)' ../out.zolt | sh 2>errors
    echo "status $?"
    cat errors
    rrdtool lastupdate dgbusy.rdd | tail -1 | awk '{ printf "%s %.1f %.1f\n", $1, $2, $3 }'
    rrdtool lastupdate diskread.rrd | tail -1
) >rrd.out 2>&1
check "rrd: rrdtool takes every line" "status 0
1204725921: 0.3 0.0
1204725921: 2.4 U 0.0 4.0" "$(cat rrd.out)"

# --- Old kernels ----------------------------------------------------------
# /proc/partitions with statistics: hda grows by 100 reads of 800 sectors and
# 50 writes of 400 sectors in the second reading; no busy time.
rm -rf old && step_file old/0 proc/partitions old-kernels/partitions-2.4.23-sard
step_file old/0 proc/stat old-kernels/stat-2.4.23-up
mkdir -p old/2/proc && cp old/0/proc/stat old/2/proc/stat
awk '$4 == "hda" { $5 += 100; $7 += 800; $9 += 50; $11 += 400 } { print }' \
    old/0/proc/partitions >old/2/proc/partitions
rm -f out.zolt
ZOLT_TEST_STEPS=$PWD/old "$ZOLT_SEAM" -F out.zolt -c 2 -s 10 >/dev/null 2>err.txt
check "partitions: exit status" 0 $?
names=md0,md1,hdi,hdi1,hdi2,hdi3,hde,hde1,hde2,hda,hda1,hda2,hda3
zeros=0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0
check "partitions: lines" "DISKBUSY,Disk %Busy alpha,$names
DISKREAD,Disk Read KB/s alpha,$names
DISKWRITE,Disk Write KB/s alpha,$names
DISKXFER,Disk transfers per second alpha,$names
DISKBSIZE,Disk Block Size alpha,$names
DISKBUSY,T0001,$zeros,0.0,0.0,0.0,0.0
DISKREAD,T0001,$zeros,0.0,0.0,0.0,0.0
DISKWRITE,T0001,$zeros,0.0,0.0,0.0,0.0
DISKXFER,T0001,$zeros,0.0,0.0,0.0,0.0
DISKBSIZE,T0001,$zeros,0.0,0.0,0.0,0.0
DISKBUSY,T0002,$zeros,0.0,0.0,0.0,0.0
DISKREAD,T0002,$zeros,40.0,0.0,0.0,0.0
DISKWRITE,T0002,$zeros,20.0,0.0,0.0,0.0
DISKXFER,T0002,$zeros,15.0,0.0,0.0,0.0
DISKBSIZE,T0002,$zeros,4.0,0.0,0.0,0.0" "$(storage_lines out.zolt | grep '^DISK')"
check "partitions: nothing on standard error" "" "$(cat err.txt)"

# The disk_io line of a 2.4 kernel: (8,0) does 30 more transfers, 20 reads
# of 160 blocks and 10 writes of 80; busy is half the transfer rate.
rm -rf io && step_file io/0 proc/stat old-kernels/stat-2.4.3-smp
mkdir -p io/2/proc
sed 's/(8,0):(56156,13468,485280,42688,407216)/(8,0):(56186,13488,485440,42698,407296)/' \
    io/0/proc/stat >io/2/proc/stat
rm -f out.zolt
ZOLT_TEST_STEPS=$PWD/io "$ZOLT_SEAM" -F out.zolt -c 2 -s 10 >/dev/null 2>err.txt
check "disk_io: exit status" 0 $?
check "disk_io: lines" "DISKBUSY,Disk %Busy alpha,dev-8-0,dev-8-1,dev-8-2
DISKREAD,Disk Read KB/s alpha,dev-8-0,dev-8-1,dev-8-2
DISKWRITE,Disk Write KB/s alpha,dev-8-0,dev-8-1,dev-8-2
DISKXFER,Disk transfers per second alpha,dev-8-0,dev-8-1,dev-8-2
DISKBSIZE,Disk Block Size alpha,dev-8-0,dev-8-1,dev-8-2
DISKBUSY,T0002,1.5,0.0,0.0
DISKREAD,T0002,8.0,0.0,0.0
DISKWRITE,T0002,4.0,0.0,0.0
DISKXFER,T0002,3.0,0.0,0.0
DISKBSIZE,T0002,4.0,0.0,0.0" "$(storage_lines out.zolt | grep '^DISK' | grep -v ',T0001,')"

# A tuple cut short ends the program with status 7, without a message.
sed -i 's/(8,2):(42224,17023,243314,25201,273536)/(8,2):(42224,17023/' io/2/proc/stat
rm -f out.zolt
ZOLT_TEST_STEPS=$PWD/io "$ZOLT_SEAM" -F out.zolt -c 3 -s 10 >/dev/null 2>err.txt
check "disk_io: a malformed tuple ends with status 7" 7 $?
check "disk_io: no message" "" "$(cat err.txt)"
# The snapshot it cut short is not written at all: the file ends with the
# whole one before it.
check "disk_io: only the snapshot before it is there" "ZZZZ,T0001" \
    "$(grep '^ZZZZ' out.zolt | cut -d, -f1,2 | paste -sd' ')"

# Neither diskstats nor a disk_io line: no disks at all.
rm -rf none && step_file none/0 proc/stat old-kernels/stat-2.2.17
rm -f out.zolt
ZOLT_TEST_STEPS=$PWD/none "$ZOLT_SEAM" -F out.zolt -c 1 -s 10 >/dev/null 2>&1
check "no disks: no disk lines" "" "$(storage_lines out.zolt | grep '^DISK')"

# --- A machine of 300 disks ------------------------------------------------
rm -rf big && mkdir -p big/0/proc big/1/proc
cp "$ZOLT_FIXTURES/modern/stat.1" big/0/proc/stat && cp big/0/proc/stat big/1/proc/stat
# sda ... sdz, sdaa ... as the kernel names them; disk k grows by k reads.
awk 'function name(k,  s) { s = ""; k++; while (k > 0) { k--; s = sprintf("%c", 97 + k % 26) s; k = int(k / 26) } return "sd" s }
    { for (k = 0; k < 300; k++)
        printf "%4d %7d %s %d 0 %d 0 0 0 0 0 0 %d %d\n", 8, k * 16, name(k), 100 + k * $1, (100 + k * $1) * 8, 10 * k * $1, 0 }' \
    <<<"0" >big/0/proc/diskstats
awk 'function name(k,  s) { s = ""; k++; while (k > 0) { k--; s = sprintf("%c", 97 + k % 26) s; k = int(k / 26) } return "sd" s }
    { for (k = 0; k < 300; k++)
        printf "%4d %7d %s %d 0 %d 0 0 0 0 0 0 %d %d\n", 8, k * 16, name(k), 100 + k * $1, (100 + k * $1) * 8, 10 * k * $1, 0 }' \
    <<<"1" >big/1/proc/diskstats
rm -f out.zolt
ZOLT_TEST_STEPS=$PWD/big "$ZOLT_SEAM" -F out.zolt -c 1 -s 1 -d 512 >/dev/null 2>&1
check "300 disks: two lines of each kind" \
    "DISKBUSY:150 DISKBUSY1:150 DISKREAD:150 DISKREAD1:150 DISKWRITE:150 DISKWRITE1:150 DISKXFER:150 DISKXFER1:150 DISKBSIZE:150 DISKBSIZE1:150" \
    "$(grep '^DISK.*,T0001,' out.zolt | awk -F, '{ printf "%s%s:%d", (NR > 1 ? " " : ""), $1, NF - 2 }')"
check "300 disks: the headers' first and last names" "sda sdet sdeu sdkn" \
    "$(grep -E '^DISKBUSY1?,Disk' out.zolt | awk -F, '{ printf "%s%s %s", (NR > 1 ? " " : ""), $3, $NF }')"
# Disk k grew by k reads and k tenths of a second of busy time over 1 s.
check "300 disks: busy and reads of the last few" "DISKBUSY1,T0001,...,101.00,101.00,101.00|DISKREAD1,T0001,...,1188.0,1192.0,1196.0" \
    "$(grep -E '^DISK(BUSY|READ)1,T' out.zolt | awk -F, '{ printf "%s%s,%s,...,%s,%s,%s", (NR > 1 ? "|" : ""), $1, $2, $(NF-2), $(NF-1), $NF }')"
check "300 disks: busy of disks 0 to 2 and 10" "0.0,1.0,2.0,10.0" \
    "$(grep '^DISKBUSY,T' out.zolt | cut -d, -f3,4,5,13)"
check "300 disks: AAA disks" "AAA,disks,300," "$(grep '^AAA,disks,' out.zolt)"
# The default table holds 256.
rm -f out.zolt
ZOLT_TEST_STEPS=$PWD/big "$ZOLT_SEAM" -F out.zolt -c 1 -s 1 >/dev/null 2>&1
check "300 disks, 256 read: DISKBUSY and DISKBUSY1" "150 106" \
    "$(grep '^DISKBUSY1\?,T' out.zolt | awk -F, '{ print NF - 2 }' | paste -sd' ')"
# One group of all 300: the listing continues after 128 names.
awk '{ printf "%s%s", (NR > 1 ? " " : "all "), $3 } END { print "" }' big/0/proc/diskstats >groups300
rm -f out.zolt
ZOLT_TEST_STEPS=$PWD/big "$ZOLT_SEAM" -F out.zolt -c 1 -s 1 -d 512 -g groups300 >/dev/null 2>&1
check "300 disks: BBBG lines and their fields" "BBBG,000,User Defined Disk Groups Name:4
BBBG,001,all:131
BBBG,002,all continued:175" "$(grep '^BBBG' out.zolt | awk -F, '{ print $1 "," $2 "," $3 ":" NF }')"
check "300 disks: group busy is the mean" "DGBUSY,T0001,149.5" "$(grep '^DGBUSY,T' out.zolt)"

# --- Disk group file that cannot be read -------------------------------------
rm -f out.zolt
ZOLT_TEST_STEPS=$PWD/steps "$ZOLT_SEAM" -F out.zolt -c 1 -s 10 -g no-such-file >stdout 2>err.txt
check "group file: status 9" 9 $?
check "group file: messages" "opening disk group file: No such file or directory
ERROR: failed to open no-such-file" "$(cat err.txt)"
check "group file: no recording" "no file" "$([ -e out.zolt ] && echo file || echo no file)"

# --- This machine -----------------------------------------------------------
# The machine may change while zolt runs (a mount comes or goes, a device
# sees its first I/O, files are written): what zolt read lies between the
# tables read just before and just after the run, and a run during which the
# device or mount tables changed is made once more.
used_devices() { awk '$4 != 0 || $8 != 0 { printf ",%s", $3 }' /proc/diskstats; }
mount_points() { awk '$2 !~ /^\/proc/ && $2 !~ /^\/sys/ && $2 !~ /^\/dev\/pts/ { printf ",%s", $2 }' /etc/mtab; }
root_used() { stat -f -c '%b %f' / | awk '{ printf "%.1f", ($1 - $2) / $1 * 100 }'; }
for try in 1 2; do
    used_before=$(used_devices) mounts_before=$(mount_points) root_before=$(root_used)
    rm -f out.zolt
    "$ZOLT_BIN" -F out.zolt -c 2 -s 1 >/dev/null 2>err.txt
    rc=$?
    used_after=$(used_devices) mounts_after=$(mount_points) root_after=$(root_used)
    [ "$used_before" = "$used_after" ] && [ "$mounts_before" = "$mounts_after" ] && break
    echo "this machine: the devices or mounts changed during run $try"
done
check "this machine: exit status" 0 $rc
check "this machine: nothing on standard error" "" "$(cat err.txt)"
# check_either NAME BEFORE AFTER ACTUAL: ACTUAL is one of the two readings.
check_either() {
    if [ "$4" = "$3" ]; then check "$1" "$3" "$4"; else check "$1" "$2" "$4"; fi
}
check_either "this machine: the used devices are the columns" "DISKBUSY,Disk %Busy HOST$used_before" \
    "DISKBUSY,Disk %Busy HOST$used_after" "$(grep '^DISKBUSY,Disk' out.zolt | sed 's/Busy [^,]*,/Busy HOST,/')"
check_either "this machine: filesystems" "JFSFILE,JFS Filespace %Used HOST$(printf '%b' "$mounts_before")" \
    "JFSFILE,JFS Filespace %Used HOST$(printf '%b' "$mounts_after")" \
    "$(grep '^JFSFILE,JFS' out.zolt | sed 's/Used [^,]*/Used HOST/')"
root_col=$(grep '^JFSFILE,JFS' out.zolt | tr ',' '\n' | grep -nx / | head -1 | cut -d: -f1)
if [ -n "$root_col" ]; then
    got=$(grep '^JFSFILE,T0002' out.zolt | cut -d, -f"$root_col")
    checks=$((checks + 1))
    awk -v a="$got" -v b="$root_before" -v c="$root_after" 'BEGIN {
        lo = b < c ? b : c; hi = b < c ? c : b; exit !(a >= lo - 0.2 && a <= hi + 0.2) }' ||
        fail "this machine: / is $got % used, stat -f says $root_before before the run and $root_after after"
fi
check "this machine: five disk lines a snapshot" 10 "$(grep -cE '^DISK[A-Z]+,T000[12],' out.zolt)"

finish
