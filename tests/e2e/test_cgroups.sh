#!/usr/bin/env bash
# CGROUP lines of whole recordings on machines made of cgroup fixture trees
# (tests/fixtures/cgroups), read 60 seconds apart: the exact lines of a v2
# machine where a service starts, one stops and one is renamed, the busiest N,
# the depth, a hybrid v1 machine, and the options' refusals.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1

# cgroup_lines MACHINE ARGS...: the CGROUP and ERROR lines of a recording
# (but the note that the fixture machines have no /proc/pressure).
cgroup_lines() {
    local machine=$1
    shift
    rm -f out.zolt
    ZOLT_TEST_STEPS=$ZOLT_FIXTURES/cgroups/$machine "$ZOLT_SEAM" -F out.zolt -s 60 "$@" \
        >/dev/null 2>err.txt
    check "exit status of $machine $*" 0 $?
    grep -E '^(CGROUP|ERROR),' out.zolt | grep -v '^ERROR,T0001, no pressure stall information:'
}

# Every cgroup to depth 2, busiest first; T0001 is every cgroup's baseline, in
# order of path. postgresql starts in T0002 (a baseline: last), nginx stops and
# old-name is renamed new-name in T0003: each gone one named once.
check "v2 machine, every cgroup" "$(cat <<'X'
CGROUP,Control Groups alpha cpu=v2 memory=v2 io=v2 pressure=v2,Cgroup,CPU%,User%,Sys%,Throttled/s,Throttled%,MemBytes,MemLimit,AnonBytes,FileBytes,ReadB/s,WriteB/s,Reads/s,Writes/s,CPUSome10,CPUFull10,MemSome10,MemFull10,IOSome10,IOFull10
CGROUP,T0001,/machine.slice,,,,,,734003200,1073741824,629145600,104857600,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0001,/machine.slice/libpod-9e1f3a.scope,,,,,,734003200,1073741824,629145600,104857600,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0001,/system.slice,,,,,,687865856,,452984832,176160768,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0001,/system.slice/app@a_b.service,,,,,,104857600,,62914560,31457280,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0001,/system.slice/cron.service,,,,,,104857600,,62914560,31457280,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0001,/system.slice/docker-4b1c0e7d52a9.scope,,,,,,104857600,,62914560,31457280,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0001,/system.slice/nginx.service,,,,,,268435456,536870912,201326592,50331648,,,,,4.10,2.05,0.50,0.25,1.20,0.80
CGROUP,T0001,/system.slice/old-name.service,,,,,,104857600,,62914560,31457280,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0001,/user.slice,,,,,,104857600,,62914560,31457280,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0001,/user.slice/user-1000.slice,,,,,,104857600,,62914560,31457280,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/system.slice,46.1,34.6,11.5,2.0,5.0,700448768,,461373440,180355072,102400,4915,10.0,1.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/system.slice/nginx.service,30.0,22.5,7.5,2.0,5.0,272629760,536870912,205520896,50331648,102400,4915,10.0,1.0,6.00,3.00,0.75,0.30,2.40,1.10
CGROUP,T0002,/user.slice,20.0,15.0,5.0,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/user.slice/user-1000.slice,20.0,15.0,5.0,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/machine.slice,15.0,11.2,3.8,0.0,0.0,734003200,1073741824,629145600,104857600,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/machine.slice/libpod-9e1f3a.scope,15.0,11.2,3.8,0.0,0.0,734003200,1073741824,629145600,104857600,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/system.slice/old-name.service,10.0,7.5,2.5,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/system.slice/docker-4b1c0e7d52a9.scope,5.0,3.8,1.2,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/system.slice/cron.service,1.0,0.8,0.2,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/system.slice/app@a_b.service,0.0,0.0,0.0,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/system.slice/postgresql.service,,,,,,8388608,,4194304,4194304,,,,,0.00,0.00,0.00,0.00,0.00,0.00
ERROR,T0003, cgroup /system.slice/nginx.service has gone
ERROR,T0003, cgroup /system.slice/old-name.service has gone
CGROUP,T0003,/system.slice,83.7,62.8,20.9,0.0,0.0,956301312,,654311424,260046848,0,204800,0.0,25.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0003,/system.slice/postgresql.service,50.0,37.5,12.5,0.0,0.0,536870912,,402653184,134217728,0,204800,0.0,25.0,1.25,,0.00,0.00,3.50,2.75
CGROUP,T0003,/machine.slice,15.0,11.2,3.8,0.0,0.0,735051776,1073741824,630194176,104857600,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0003,/machine.slice/libpod-9e1f3a.scope,15.0,11.2,3.8,0.0,0.0,735051776,1073741824,630194176,104857600,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0003,/user.slice,10.0,7.5,2.5,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0003,/user.slice/user-1000.slice,10.0,7.5,2.5,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0003,/system.slice/docker-4b1c0e7d52a9.scope,5.0,3.8,1.2,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0003,/system.slice/cron.service,2.0,1.5,0.5,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0003,/system.slice/app@a_b.service,0.0,0.0,0.0,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0003,/system.slice/new-name.service,,,,,,104857600,,62914560,31457280,,,,,0.00,0.00,0.00,0.00,0.00,0.00
X
)" "$(cgroup_lines v2 -c 3)"

check "v2 machine, the busiest 3 of the first level" "$(cat <<'X'
CGROUP,Control Groups alpha cpu=v2 memory=v2 io=v2 pressure=v2,Cgroup,CPU%,User%,Sys%,Throttled/s,Throttled%,MemBytes,MemLimit,AnonBytes,FileBytes,ReadB/s,WriteB/s,Reads/s,Writes/s,CPUSome10,CPUFull10,MemSome10,MemFull10,IOSome10,IOFull10
CGROUP,T0001,/machine.slice,,,,,,734003200,1073741824,629145600,104857600,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0001,/system.slice,,,,,,687865856,,452984832,176160768,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0001,/user.slice,,,,,,104857600,,62914560,31457280,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/system.slice,46.1,34.6,11.5,2.0,5.0,700448768,,461373440,180355072,102400,4915,10.0,1.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/user.slice,20.0,15.0,5.0,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/machine.slice,15.0,11.2,3.8,0.0,0.0,734003200,1073741824,629145600,104857600,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0003,/system.slice,83.7,62.8,20.9,0.0,0.0,956301312,,654311424,260046848,0,204800,0.0,25.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0003,/machine.slice,15.0,11.2,3.8,0.0,0.0,735051776,1073741824,630194176,104857600,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0003,/user.slice,10.0,7.5,2.5,0.0,0.0,104857600,,62914560,31457280,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
X
)" "$(cgroup_lines v2 -c 3 --cgroups 3 --cgroup-depth 1)"

# cpuacct, cpu, memory and blkio of v1; pressure from the unified tree;
# /process_api is in the memory hierarchy only: no CPU, I/O or pressure.
check "hybrid machine" "$(cat <<'X'
CGROUP,Control Groups alpha cpu=v1 memory=v1 io=v1 pressure=v2,Cgroup,CPU%,User%,Sys%,Throttled/s,Throttled%,MemBytes,MemLimit,AnonBytes,FileBytes,ReadB/s,WriteB/s,Reads/s,Writes/s,CPUSome10,CPUFull10,MemSome10,MemFull10,IOSome10,IOFull10
CGROUP,T0001,/process_api,,,,,,1048576,,524288,262144,,,,,,,,,,
CGROUP,T0001,/system.slice,,,,,,805306368,,536870912,268435456,,,,,0.50,0.00,0.10,0.00,0.20,0.10
CGROUP,T0001,/system.slice/db.service,,,,,,786432000,1073741824,530579456,255852544,,,,,2.50,0.00,0.40,0.00,1.50,0.75
CGROUP,T0001,/system.slice/ssh.service,,,,,,8388608,,4194304,4194304,,,,,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/system.slice,50.0,37.5,12.5,0.0,0.0,809500672,,541065216,268435456,0,51200,0.0,5.0,0.70,0.00,0.10,0.00,0.30,0.15
CGROUP,T0002,/system.slice/db.service,50.0,37.5,12.5,0.1,1.0,790626304,1073741824,534773760,255852544,0,51200,0.0,5.0,3.00,0.00,0.50,0.00,1.75,0.88
CGROUP,T0002,/system.slice/ssh.service,0.0,0.0,0.0,0.0,0.0,8388608,,4194304,4194304,0,0,0.0,0.0,0.00,0.00,0.00,0.00,0.00,0.00
CGROUP,T0002,/process_api,,,,,,2097152,,1048576,524288,,,,,,,,,,
X
)" "$(cgroup_lines hybrid -c 2)"

# --cgroups 0: no cgroup is read or recorded.
check "--cgroups 0" "" "$(cgroup_lines v2 -c 3 --cgroups 0)"

# An rrdtool recording has no CGROUP lines and no notes of cgroups.
rm -f out.zolt
ZOLT_TEST_STEPS=$ZOLT_FIXTURES/cgroups/v2 "$ZOLT_SEAM" -R -F out.zolt -s 60 -c 3 >/dev/null 2>&1
check "rrdtool recording made" 3 "$(grep -c '^rrdtool update mem.rrd' out.zolt)"
check "rrdtool recording without cgroups" "" "$(grep -i cgroup out.zolt)"

for bad in "--cgroups -1|zolt: --cgroups needs a count of 0 or more, not '-1'" \
    "--cgroup-depth x|zolt: --cgroup-depth needs a depth of 1 or more, not 'x'"; do
    "$ZOLT_BIN" ${bad%%|*} >/dev/null 2>err.txt
    check "status of ${bad%%|*}" 2 $?
    check "message of ${bad%%|*}" "${bad#*|}" "$(head -1 err.txt)"
done

finish
