#!/usr/bin/env bash
# The network and NFS sections: NET, NETPACKET and NFS lines of whole
# recordings on stepped fixture roots (an interface appears in front of the
# others between two readings) and on this machine, the rrdtool lines through
# the real rrdtool, and the network, error and NFS panels.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1

# Start-up and pass 1 read root 0 and 1 (1 s apart), pass 2 and later root 2
# (5 s later). The CPU files only make the machine whole.
for n in 0 1 2; do
    r=$((n + 1)) s=$([ "$n" = 2 ] && echo 2 || echo 1)
    step_file "roots/$n" proc/stat "power-lpar/stat.$s"
    step_file "roots/$n" proc/net/dev "network/net_dev.$r"
    step_file "roots/$n" proc/net/rpc/nfs "nfs/nfs.$s"
    step_file "roots/$n" proc/net/rpc/nfsd "nfs/nfsd.$s"
done
# Pass 3 reads root 3: lo has gone, the others are as in root 2.
mkdir -p roots/3/proc/net && cp -r roots/2/. roots/3/
grep -v '^ *lo:' roots/2/proc/net/dev >roots/3/proc/net/dev
export ZOLT_TEST_STEPS=$WORK/roots

net_header='NET,Network I/O alpha,lo-read-KB/s,eth0-read-KB/s,lo-write-KB/s,eth0-write-KB/s,
NETPACKET,Network Packets alpha,lo-read/s,eth0-read/s,lo-write/s,eth0-write/s,'

# veth0 comes in front at pass 2: lo and eth0 keep their own rates in the
# columns of the header, and veth0 gets two new last columns, announced by
# the header lines written again, empty until it has a second reading. lo
# goes at pass 3: its columns are empty from then on. Each is named once.
"$ZOLT_SEAM" -F out.zolt -c 4 -s 5 >/dev/null 2>err.txt
check "exit status" 0 $?
check "NET and NETPACKET lines" "$net_header
ERROR,T0001, no pressure stall information: /proc/pressure is absent
NET,T0001,1.0,10.0,1.0,5.0,
NETPACKET,T0001,1.0,10.0,1.0,5.0,
ERROR,T0002, interface veth0 appeared after the header line: recorded in new last columns
NET,Network I/O alpha,lo-read-KB/s,eth0-read-KB/s,lo-write-KB/s,eth0-write-KB/s,veth0-read-KB/s,veth0-write-KB/s,
NETPACKET,Network Packets alpha,lo-read/s,eth0-read/s,lo-write/s,eth0-write/s,veth0-read/s,veth0-write/s,
NET,T0002,1.0,2.0,1.0,0.0,,,
NETPACKET,T0002,1.0,2.0,1.0,0.0,,,
ERROR,T0003, interface lo has gone: no values while it is away
NET,T0003,,0.0,,0.0,0.0,0.0,
NETPACKET,T0003,,0.0,,0.0,0.0,0.0,
NET,T0004,,0.0,,0.0,0.0,0.0,
NETPACKET,T0004,,0.0,,0.0,0.0,0.0," "$(grep -E '^(NET(PACKET)?|ERROR),' out.zolt)"
check "NET lines after PROC in each snapshot" "ZZZZ PROC NET NETPACKET ZZZZ PROC NET NETPACKET NET NETPACKET ZZZZ PROC NET NETPACKET ZZZZ PROC NET NETPACKET" \
    "$(sed -n '/^ZZZZ/,$p' out.zolt | cut -d, -f1 | grep -E '^(ZZZZ|PROC|NET|NETPACKET)$' | tr '\n' ' ' | sed 's/ $//')"
check "no NFS lines without -N" 0 "$(grep -c '^NFS' out.zolt)"
check "nothing on standard error" "" "$(cat err.txt)"

# NFS: the rates of one counter line of the rpc files between two readings,
# worked out here from the files by label.
nfs_rates() { # TAG LABEL FILE1 FILE2 SECONDS
    awk -v tag="$1" -v label="$2" -v secs="$5" '
        $1 == label { if (FNR == NR) { for (i = 3; i <= NF; i++) a[i] = $i } else { line = tag
              for (i = 3; i <= NF; i++) line = line "," int(($i - a[i]) / secs); print line } }' "$3" "$4"
}
zeros() { printf "$1"; printf ',0%.0s' $(seq "$2"); echo; }
f=$ZOLT_FIXTURES/nfs
rm -f out.zolt
"$ZOLT_SEAM" -N -F out.zolt -c 2 -s 5 >/dev/null 2>err.txt
check "NFS lines" "NFSCLIV2,NFS Client v2,null,getattr,setattr,root,lookup,readlink,read,wrcache,write,create,remove,rename,link,symlink,mkdir,rmdir,readdir,fsstat
NFSSVRV2,NFS Server v2,null,getattr,setattr,root,lookup,readlink,read,wrcache,write,create,remove,rename,link,symlink,mkdir,rmdir,readdir,fsstat
NFSCLIV3,NFS Client v3,null,getattr,setattr,lookup,access,readlink,read,write,create,mkdir,symlink,mknod,remove,rmdir,rename,link,readdir,readdirplus,fsstat,fsinfo,pathconf,commit
NFSSVRV3,NFS Server v3,null,getattr,setattr,lookup,access,readlink,read,write,create,mkdir,symlink,mknod,remove,rmdir,rename,link,readdir,readdirplus,fsstat,fsinfo,pathconf,commit
$(zeros NFSCLIV2,T0001 18)
$(zeros NFSSVRV2,T0001 18)
$(zeros NFSCLIV3,T0001 22)
$(zeros NFSSVRV3,T0001 22)
$(nfs_rates NFSCLIV2,T0002 proc2 "$f/nfs.1" "$f/nfs.2" 5)
$(nfs_rates NFSSVRV2,T0002 proc2 "$f/nfsd.1" "$f/nfsd.2" 5)
$(nfs_rates NFSCLIV3,T0002 proc3 "$f/nfs.1" "$f/nfs.2" 5)
$(nfs_rates NFSSVRV3,T0002 proc3 "$f/nfsd.1" "$f/nfsd.2" 5)" "$(grep '^NFS' out.zolt)"
check "the client's version 3 read rate" "NFSCLIV3,T0002,0,82,1,37,48,0,19,63,1,0,0,0,1,0,0,0,0,2,0,0,0,2" \
    "$(grep '^NFSCLIV3,T0002' out.zolt)"
check "NFS lines before NET" "PROC NFSCLIV2 NFSSVRV2 NFSCLIV3 NFSSVRV3 NET NET" \
    "$(sed -n '/^ZZZZ,T0002/,$p' out.zolt | cut -d, -f1 | grep -E '^(PROC|NFS|NET$)' | tr '\n' ' ' | sed 's/ $//')"
check "nothing on standard error with -N" "" "$(cat err.txt)"

# A server of a current kernel, without version 2 and with its version 3
# line elsewhere: version 2 stays at zero, version 3 is its own.
rm -rf current && cp -r roots current
for n in 0 1 2; do step_file "current/$n" proc/net/rpc/nfsd nfs/nfsd-current; done
sed -i 's/^proc3 22 4 20310/proc3 22 4 20320/' current/2/proc/net/rpc/nfsd
rm -f out.zolt
ZOLT_TEST_STEPS=$WORK/current "$ZOLT_SEAM" -N -F out.zolt -c 2 -s 5 >/dev/null 2>&1
check "server lines of a current kernel" "$(zeros NFSSVRV2,T0002 18)
NFSSVRV3,T0002,0,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0" "$(grep -E '^NFSSVRV[23],T0002' out.zolt)"

# rrdtool: the same figures as update commands that the real rrdtool takes;
# veth0 gets its data sources before its first values, lo is U once gone.
rm -rf out.zolt rrd && mkdir rrd
"$ZOLT_SEAM" -R -N -F out.zolt -c 3 -s 5 >/dev/null 2>&1
check "rrdtool network lines" "rrdtool update net.rrd 1204725901:1.0:10.0:1.0:5.0
rrdtool update netpacket.rrd 1204725901:1.0:10.0:1.0:5.0
# interface veth0 appeared after the header line: recorded in new last columns
rrdtool tune net.rrd DS:veth0_3r:GAUGE:10:U:U DS:veth0_3w:GAUGE:10:U:U
rrdtool tune netpacket.rrd DS:veth0_3r:GAUGE:10:U:U DS:veth0_3w:GAUGE:10:U:U
rrdtool update net.rrd 1204725906:1.0:2.0:1.0:0.0:U:U
rrdtool update netpacket.rrd 1204725906:1.0:2.0:1.0:0.0:U:U
# interface lo has gone: no values while it is away
rrdtool update net.rrd 1204725911:U:0.0:U:0.0:0.0:0.0
rrdtool update netpacket.rrd 1204725911:U:0.0:U:0.0:0.0:0.0" "$(grep -E '^(rrdtool (update|tune) net|# interface)' out.zolt)"
check "rrdtool NFS files" "nfscliv2.rrd nfsvriv2.rrd nfscliv3.rrd nfsvriv3.rrd nfscliv2.rrd nfsvriv2.rrd nfscliv3.rrd nfsvriv3.rrd nfscliv2.rrd nfsvriv2.rrd nfscliv3.rrd nfsvriv3.rrd" \
    "$(grep '^rrdtool update nf' out.zolt | cut -d' ' -f3 | tr '\n' ' ' | sed 's/ $//')"
check "no NFS headers with -R" 0 "$(grep -c '^NFS' out.zolt)"
(
    cd rrd
    ds() { for i in $(seq "$1"); do printf ' DS:v%d:GAUGE:20:U:U' "$i"; done; }
    for db in net:4 netpacket:4 nfscliv2:18 nfsvriv2:18 nfscliv3:22 nfsvriv3:22; do
        # shellcheck disable=SC2046
        rrdtool create "${db%:*}.rrd" --start 1204725800 --step 5 $(ds "${db#*:}") RRA:LAST:0.5:1:10
    done
    grep -E '^(rrdtool (update|tune)|#)' ../out.zolt | grep -E '^#| (net|netpacket|nfs[a-z0-9]+)\.rrd ' | sh 2>errors
    echo "status $?"
    cat errors
    rrdtool lastupdate net.rrd | tail -1
    # pass 2's rates, in the step that ends at 1204725905
    rrdtool fetch nfscliv3.rrd LAST --start 1204725895 --end 1204725910 |
        awk '$1 == "1204725905:" { print $1, $3 + 0, $9 + 0 }'
) >rrd.out 2>&1
check "rrdtool accepts every line" "status 0
1204725911: U 0.0 U 0.0 0.0 0.0
1204725905: 82 63" "$(cat rrd.out)"

# This machine: one column per interface of /proc/net/dev in the header,
# each data line as many values, and the four NFS lines with -N whether or
# not the machine has NFS.
names=$(awk -F: 'NR > 2 { gsub(/ /, "", $1); print $1 }' /proc/net/dev | head -32)
n=$(grep -c . <<<"$names")
rm -f out.zolt
env -u ZOLT_TEST_STEPS "$ZOLT_BIN" -N -F out.zolt -c 2 -s 1 >/dev/null 2>err.txt
check "exit status on this machine" 0 $?
check "interfaces of the NET header" "$(tr '\n' ' ' <<<"$names")" \
    "$(grep '^NET,Network' out.zolt | tr ',' '\n' | sed -n 's/-read-KB\/s$//p' | sed 's/ *$//' | tr '\n' ' ')"
check "values of the NET lines" "$((2 * n)) $((2 * n))" \
    "$(grep '^NET,T' out.zolt | awk -F, '{ printf "%s%d", (NR > 1 ? " " : ""), NF - 3 }')"
check "values of the NETPACKET lines" "$((2 * n)) $((2 * n))" \
    "$(grep '^NETPACKET,T' out.zolt | awk -F, '{ printf "%s%d", (NR > 1 ? " " : ""), NF - 3 }')"
check "NFS lines on this machine" "4 8" "$(grep -c '^NFS[A-Z0-9]*,NFS' out.zolt) $(grep -c '^NFS[A-Z0-9]*,T' out.zolt)"
check "nothing on standard error on this machine" "" "$(cat err.txt)"

# The panels. Interactive passes have no pause before the first one, so the
# screen roots start with two equal readings: pass 2 has 5 s of eth0 traffic,
# pass 3 brings veth0 in front. lo and eth0 keep their own rates and peaks.
for n in 0 1 2 3; do
    r=$([ "$n" -le 1 ] && echo 1 || echo "$n")
    step_file "screen/$n" proc/net/dev "network/net_dev.$r"
done
step_file screen/1 proc/net/rpc/nfs nfs/nfs.1
step_file screen/1 proc/net/rpc/nfsd nfs/nfsd.1
step_file screen/2 proc/net/rpc/nfs nfs/nfs.2
step_file screen/2 proc/net/rpc/nfsd nfs/nfsd.2
row() { printf 'x%-98sx\n' "$1"; }
rule() { printf 'x %s ' "$1"; printf 'q%.0s' $(seq $((96 - ${#1}))); printf 'x\n'; }
seam_screen() { # KEYS PASSES FIRST LAST
    screen_of "$3" "$4" ZOLT="$1" ZOLT_TEST_STEPS="$WORK/screen" ZOLT_TEST_CLOCK=1204725900 \
        ZOLT_TEST_HOST=alpha TZ=UTC "$ZOLT_SEAM" -s 5 -c "$2"
}
if command -v tmux >/dev/null; then
    check "network and error panels" "$(rule 'Network I/O'
        row 'I/F Name Recv=KB/s Trans=KB/s packin packout insize outsize Peak->Recv Trans'
        row ' veth0     0.0     0.0       0.0      0.0     0.0    0.0        0.0     0.0'
        row '    lo     1.0     1.0       1.0      1.0  1024.0 1024.0        1.0     1.0'
        row '  eth0     2.0     0.0       2.0      0.0  1024.0    0.0        2.0     1.0'
        rule 'Network Error Counters'
        row 'I/F Name iErrors iDrop iOverrun iFrame oErrors   oDrop oOverrun oCarrier oColls'
        row ' veth0       0       0       0       0       0       0       0       0       0'
        row '    lo       0       0       0       0       0       0       0       0       0'
        row '  eth0       3       0       0       0       0       0       0       0       1')" \
        "$(seam_screen n 3 2 11)"
    check "NFS panel" "$(rule 'Network Filesystem (NFS) I/O'
        row ' Version 2     Client    Server          Version 3     Client    Server'
        row '         null      0.0      0.0                  null      0.0      0.0'
        row '      getattr      0.0      0.0               getattr     82.4    240.8')" \
        "$(seam_screen N 2 2 5)"
else
    fail "tmux is needed for the screen checks"
fi

finish
