// Writes a recording of the documented line formats with made-up values, to
// measure zolt-report on long runs and big machines:
//   make_recording SNAPSHOTS INTERVAL CPUS DISKS > file.zolt
// Two interfaces, four filesystems and ten processes a snapshot come with it.
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

unsigned long long state = 88172645463325252ULL;
// The last six decimal digits of the state become a fraction below 1, so lo can come out but hi
// cannot: a remainder of 500000 in pick(0, 70) gives 35.0. Each call moves the shared state on, so
// a draw added anywhere changes the values after it. The state must not be zero, since xorshift
// never leaves zero.
double pick(double lo, double hi) { // xorshift: the same file every time
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return lo + (hi - lo) * static_cast<double>(state % 1000000) / 1000000.0;
}

const int per_line = 150;
const char *const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// The second string is handed to printf as the format itself, so a percent sign in it must be
// doubled. Row 0 has to stay the busy percentage, because snapshot draws that row from 0 to 100
// and the others from 0 to 5000.
const char *const kinds[][2] = {{"DISKBUSY", "Disk %%Busy"},
                                {"DISKREAD", "Disk Read KB/s"},
                                {"DISKWRITE", "Disk Write KB/s"},
                                {"DISKXFER", "Disk transfers per second"},
                                {"DISKBSIZE", "Disk Block Size"}};

void suffix(char *buf, int group) {
    if (group == 0)
        buf[0] = 0;
    else
        std::snprintf(buf, 16, "%d", group);
}

void header(int snapshots, int interval, int cpus, int disks) {
    std::printf(
        "AAA,progname,zolt\nAAA,command,zolt -F bench.zolt -s %d -c %d -t \nAAA,version,12a\n",
        interval, snapshots);
    std::printf("AAA,disks_per_line,%d\nAAA,max_disks,%d,set by -d option\nAAA,disks,%d,\n",
                per_line, disks, disks);
    std::printf(
        "AAA,host,bench\nAAA,user,bench\nAAA,OS,Linux,6.1.0,#1 SMP,ppc64\nAAA,runname,bench\n");
    std::printf("AAA,time,00:00.00\nAAA,date,01-JAN-2024\nAAA,interval,%d\nAAA,snapshots,%d\nAAA,"
                "cpus,%d,%d\n",
                interval, snapshots, cpus, cpus);
    for (int c = 1; c <= cpus; c++)
        std::printf("CPU%02d,CPU %d bench,User%%,Sys%%,Wait%%,Idle%%\n", c, c);
    std::printf("CPU_ALL,CPU Total bench,User%%,Sys%%,Wait%%,Idle%%,Busy,CPUs\n");
    std::printf("MEM,Memory MB "
                "bench,memtotal,hightotal,lowtotal,swaptotal,memfree,highfree,lowfree,swapfree,"
                "memshared,cached,active,bigfree,buffers,swapcached,inactive\n");
    std::printf(
        "PROC,Processes bench,Runnable,Swap-in,pswitch,syscall,read,write,fork,exec,sem,msg\n");
    std::printf(
        "NET,Network I/O bench,lo-read-KB/s,eth0-read-KB/s,lo-write-KB/s,eth0-write-KB/s,\n");
    std::printf("NETPACKET,Network Packets bench,lo-read/s,eth0-read/s,lo-write/s,eth0-write/s,");
    char sfx[16];
    for (const auto &k : kinds)
        for (int d = 0; d < disks; d++) {
            if (d % per_line == 0) {
                suffix(sfx, d / per_line);
                std::printf("\n%s%s,", k[0], sfx);
                std::printf(k[1]);
                std::printf(" bench");
            }
            std::printf(",sd%d", d);
        }
    std::printf("\nJFSFILE,JFS Filespace %%Used bench,/,/home,/var,/srv\n");
    std::printf(
        "TOP,%%CPU Utilisation\nTOP,+PID,Time,%%CPU,%%Usr,%%Sys,Size,ResSet,ResText,ResData,ShdLib,"
        "MinorFault,MajorFault,Command\n");
    std::printf(
        "BBBP,000,/proc/cpuinfo\nBBBP,001,/proc/cpuinfo,\"cpu\t\t: POWER9 (architected)\"\n");
}

void snapshot(int n, long long t, int cpus, int disks) {
    time_t tt = static_cast<time_t>(t);
    struct tm tm;
    gmtime_r(&tt, &tm);
    std::printf("ZZZZ,T%04d,%02d:%02d:%02d,%02d-%s-%4d\n", n, tm.tm_hour, tm.tm_min, tm.tm_sec,
                tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900);
    double su = 0, ss = 0, sw = 0;
    for (int c = 1; c <= cpus; c++) {
        double u = pick(0, 70), s = pick(0, 20), w = pick(0, 5);
        su += u, ss += s, sw += w;
        std::printf("CPU%02d,T%04d,%.1f,%.1f,%.1f,%.1f\n", c, n, u, s, w, 100 - u - s - w);
    }
    std::printf("CPU_ALL,T%04d,%.1f,%.1f,%.1f,%.1f,,%d\n", n, su / cpus, ss / cpus, sw / cpus,
                100 - (su + ss + sw) / cpus, cpus);
    std::printf("MEM,T%04d,65536.0,0.0,65536.0,8192.0,%.1f,0.0,%.1f,%.1f,-1.0,%.1f,30000.0,-1.0,"
                "900.0,2.0,9000.0\n",
                n, pick(1000, 9000), pick(1000, 9000), pick(7000, 8192), pick(20000, 40000));
    if (n == 1)
        std::printf(
            "VM,Paging and Virtual "
            "Memory,nr_dirty,nr_writeback,nr_unstable,nr_page_table_pages,nr_mapped,"
            "nr_slab,pgpgin,pgpgout,pswpin,pswpout,pgfree,pgactivate,pgdeactivate,pgfault,"
            "pgmajfault,"
            "pginodesteal,slabs_scanned,kswapd_steal,kswapd_inodesteal,pageoutrun,allocstall,"
            "pgrotated,"
            "pgalloc_high,pgalloc_normal,pgalloc_dma,pgrefill_high,pgrefill_normal,pgrefill_dma,"
            "pgsteal_high,pgsteal_normal,pgsteal_dma,pgscan_kswapd_high,pgscan_kswapd_normal,"
            "pgscan_kswapd_dma,pgscan_direct_high,pgscan_direct_normal,pgscan_direct_dma\n");
    std::printf("VM,T%04d", n);
    for (int i = 0; i < 37; i++) std::printf(",%lld", static_cast<long long>(pick(0, 5000)));
    std::printf("\nPROC,T%04d,%.1f,-1.0,%.1f,-1.0,-1.0,-1.0,%.1f,-1.0,-1.0,-1.0\n", n, pick(0, 20),
                pick(1000, 90000), pick(0, 50));
    std::printf("NET,T%04d,%.1f,%.1f,%.1f,%.1f,\n", n, pick(0, 10), pick(0, 90000), pick(0, 10),
                pick(0, 50000));
    std::printf("NETPACKET,T%04d,%.1f,%.1f,%.1f,%.1f,\n", n, pick(0, 100), pick(0, 60000),
                pick(0, 100), pick(0, 40000));
    std::printf("JFSFILE,T%04d,%.1f,%.1f,%.1f,%.1f\n", n, pick(40, 41), pick(70, 72), pick(20, 90),
                pick(5, 6));
    char sfx[16];
    for (int k = 0; k < 5; k++) {
        for (int d = 0; d < disks; d++) {
            if (d % per_line == 0) {
                suffix(sfx, d / per_line);
                std::printf("%s%s%s,T%04d", k == 0 && d == 0 ? "" : "\n", kinds[k][0], sfx, n);
            }
            std::printf(",%.1f", k == 0 ? pick(0, 100) : pick(0, 5000));
        }
    }
    std::printf("\n");
    for (int p = 0; p < 10; p++) {
        int pid = 1000 + p * 37 + (n / 500) % 5;
        std::printf("TOP,%07d,T%04d,%.1f,%.1f,%.1f,102400,51200,1024,40960,2048,%d,0,worker%d\n",
                    pid, n, pick(0, 100), pick(0, 80), pick(0, 20), static_cast<int>(pick(0, 500)),
                    p);
        if (n % 500 == 1)
            std::printf("UARG,T%04d,%07d,worker%d,/usr/bin/worker%d --shard=%d\n", n, pid, p, p, p);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fputs("usage: make_recording SNAPSHOTS INTERVAL CPUS DISKS\n", stderr);
        return 2;
    }
    int snapshots = std::atoi(argv[1]), interval = std::atoi(argv[2]), cpus = std::atoi(argv[3]),
        disks = std::atoi(argv[4]);
    header(snapshots, interval, cpus, disks);
    long long start = 1704067201; // 2024-01-01 00:00:01 UTC
    for (int n = 1; n <= snapshots; n++)
        snapshot(n, start + static_cast<long long>(n - 1) * interval, cpus, disks);
    return 0;
}
