#include <gtest/gtest.h>

#include <map>

#include "support.h"

using report::parse_recording;
using report::recording;

namespace {

// Snapshot numbers in the order that snapshots() gives them. That call yields slots, so each is
// looked up in rec.numbers; comparing the result with {1, 2, 3} checks the order as well as the
// set.
std::vector<int> numbers(const recording &rec) {
    std::vector<int> n;
    for (int s : rec.snapshots()) n.push_back(rec.numbers[s]);
    return n;
}

// One expected table cell. snap is the number from the tag, not a slot, so 2 stands for T0002
// wherever its row is stored.
struct value_case {
    const char *tag;
    int snap;
    const char *column; // by header name
    double value;       // NaN: no value
};

// Finds a cell by table tag, then by position of the column name, then by slot. A missing table
// gives -12345 and a missing column -54321: neither is NaN, so a case that expects "no value"
// still fails when the table or column itself is absent. Where two columns share a name, the first
// one is read.
double value_of(const recording &rec, const value_case &c) {
    const report::table *t = rec.find(c.tag);
    if (!t) return -12345;
    auto it = std::find(t->columns.begin(), t->columns.end(), c.column);
    if (it == t->columns.end()) return -54321;
    return t->at(rec.slot_of(c.snap), static_cast<size_t>(it - t->columns.begin()));
}

void expect_values(const recording &rec, const std::vector<value_case> &cases) {
    for (const auto &c : cases) {
        double v = value_of(rec, c);
        // NaN compares unequal even to itself, so EXPECT_DOUBLE_EQ could never pass for an
        // expected NaN; such cases need the isnan test.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v)) << c.tag << " " << c.snap << " " << c.column << " = " << v;
        else
            EXPECT_DOUBLE_EQ(c.value, v) << c.tag << " " << c.snap << " " << c.column;
    }
}

// One value of every kind of data line in the hand-made recording.
const std::vector<value_case> all_lines_values = {
    {"CPU01", 2, "User%", 50.5},
    {"CPU02", 3, "Idle%", 98.0},
    {"CPU_ALL", 2, "Sys%", 6.2},
    {"CPU_ALL", 1, "Busy", NAN}, // the empty column
    {"CPU_ALL", 1, "CPUs", 2},
    {"CPUTICKS_ALL", 3, "idle", 19000},
    {"CPUTICKS02", 2, "softirq", 3}, // takes the header of the first CPU's tick lines
    {"LPAR", 2, "PhysicalCPU", 1.86},
    {"LPAR", 1, "pool_idle_time", 5791204458313377.0},
    {"MEM", 3, "memfree", 3000.0},
    {"MEM", 1, "bigfree", -1.0},
    {"HUGEPAGES", 2, "HugeFree", 56},
    {"VM", 2, "pgpgout", 2400},
    {"VM", 3, "pgscan_direct_dma", 136},
    {"PROC", 3, "pswitch", 2000.0},
    {"NFSCLIV3", 2, "getattr", 4},
    {"NFSSVRV2", 1, "fsstat", 0},
    {"NET", 2, "eth0-read-KB/s", 130.3},
    {"NETPACKET", 3, "eth0-read/s", 102.0},
    {"JFSFILE", 3, "/", 47.2},
    {"DISKBUSY", 2, "sda", 101.0}, // a busy share out of range, as recorded
    {"DISKBUSY", 3, "sdc", 99.5},  // from the second group's line
    {"DISKREAD", 3, "sdc", 1800.0},
    {"DISKWRITE", 2, "sdb", 11.0},
    {"DISKXFER", 2, "sdc", 12.0},
    {"DISKBSIZE", 2, "sdc", 75.0},
    {"DGBUSY", 2, "system", 45.5},
    {"DGREAD", 3, "data", 1800.0},
    {"DGWRITE", 1, "system", 60.0},
    {"DGSIZE", 2, "data", 75.0},
    {"DGXFER", 3, "data", 24.0},
};

TEST(Recording, EveryKindOfLine) {
    recording rec = parse_recording(recording_text("all-lines.zolt"));
    expect_values(rec, all_lines_values);

    EXPECT_EQ("beta", rec.value("host"));
    EXPECT_EQ("Linux,6.1.0,#1 SMP PREEMPT_DYNAMIC,x86_64", rec.value("OS"));
    EXPECT_EQ("zolt -F all-lines.zolt -s 60 -c 3 -T -N -g groups ", rec.value("command"));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), numbers(rec));
    EXPECT_EQ(1717236001, rec.times[rec.slot_of(1)]); // 10:00:01 on 1 June 2024
    EXPECT_EQ(1717236121, rec.times[rec.slot_of(3)]);

    ASSERT_EQ(8u, rec.bbbp.size());
    EXPECT_EQ("/etc/release", rec.bbbp[0].name);
    EXPECT_EQ("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"", rec.bbbp[0].text);
    EXPECT_EQ("model name\t: Example CPU @ 2.00GHz", rec.bbbp[2].text);

    EXPECT_EQ((std::vector<std::string>{"sda", "sdb", "sdc"}), rec.find("DISKBUSY")->columns);
    EXPECT_EQ(nullptr, rec.find("DISKBUSY1")); // merged into its kind

    ASSERT_EQ(5u, rec.top.size());
    EXPECT_EQ(1234, rec.top[2].pid);
    EXPECT_EQ(2, rec.numbers[rec.top[2].snap]);
    EXPECT_DOUBLE_EQ(97.5, rec.top[2].values[0]);
    EXPECT_DOUBLE_EQ(110, rec.top[2].values[8]);
    EXPECT_EQ("python3", rec.top[2].command);
    EXPECT_EQ("python3 /srv/app/worker.py --queues=high,low --name \"w1\"", rec.uarg.at(1234));
    EXPECT_EQ("sshd: tester [priv]", rec.uarg.at(42));

    ASSERT_EQ(1u, rec.errors.size());
    EXPECT_EQ("T0002", rec.errors[0].snapshot);
    EXPECT_EQ("Starting snap command \"/usr/local/bin/snap.sh\" failed as previous child still "
              "running - killing it now",
              rec.errors[0].text);
    EXPECT_EQ(1, rec.interrupted_sleeps);
    EXPECT_EQ(2, rec.skipped);
    EXPECT_EQ((std::vector<std::string>{"XYZZY,T0002,1.0,2.0", "a line of no known kind"}),
              rec.skipped_samples);
    EXPECT_EQ(0, rec.cut);
}

// Everything read from a file, as one comparable text.
std::string digest(const recording &rec) {
    std::ostringstream o;
    for (const auto &[k, v] : rec.aaa) o << "AAA " << k << "=" << v << "\n";
    for (const auto &b : rec.bbbp) o << "BBBP " << b.name << "=" << b.text << "\n";
    for (int s : rec.snapshots()) o << "T" << rec.numbers[s] << " " << rec.times[s] << "\n";
    for (const auto &[tag, t] : rec.tables) {
        o << tag << " " << t.title << ":";
        for (const auto &c : t.columns) o << " " << c;
        o << "\n";
        for (int s : rec.snapshots()) {
            o << " " << rec.numbers[s] << ":";
            for (size_t c = 0; c < t.width(s); c++) o << " " << t.row(s)[c];
            o << "\n";
        }
    }
    std::vector<std::string> top;
    for (const auto &r : rec.top) {
        std::ostringstream l;
        l << r.pid << " " << rec.numbers[r.snap] << " " << r.command;
        for (double v : r.values) l << " " << v;
        top.push_back(l.str());
    }
    std::sort(top.begin(), top.end());
    for (const auto &l : top) o << "TOP " << l << "\n";
    for (const auto &[pid, cmd] : rec.uarg) o << "UARG " << pid << " " << cmd << "\n";
    o << "skipped " << rec.skipped << " sleeps " << rec.interrupted_sleeps << " errors "
      << rec.errors.size() << "\n";
    return o.str();
}

// Sorting moves every ZZZZ line behind the data lines, so the parser meets a snapshot's values
// before it learns the snapshot's time. Both orders must still give the same digest.
TEST(Recording, SortedFileReadsTheSame) {
    for (const char *name : {"all-lines.zolt", "lpar.zolt", "big-smp.zolt", "disks300.zolt"}) {
        std::string text = recording_text(name);
        std::string sorted = sorted_lines(text);
        // If sorting changed nothing, the comparison below would compare a text with itself and
        // prove nothing.
        ASSERT_NE(text, sorted) << name;
        EXPECT_EQ(digest(parse_recording(text)), digest(parse_recording(sorted))) << name;
    }
}

// A device that arrives mid-run gets a column at the end, announced by the
// header written again; one that goes leaves its column empty. In file
// order or sorted, the known columns keep their values.
TEST(Recording, HeaderWrittenAgainWithADeviceAdded) {
    std::string text =
        "ZZZZ,T0001,14:05:03,05-MAR-2008\n"
        "NET,Network I/O alpha,lo-read-KB/s,eth0-read-KB/s,lo-write-KB/s,eth0-write-KB/s,\n"
        "NET,T0001,1.0,2.0,3.0,4.0,\n"
        "ZZZZ,T0002,14:05:13,05-MAR-2008\n"
        "ERROR,T0002, interface veth0 appeared after the header line: recorded in new last "
        "columns\n"
        "NET,Network I/O alpha,lo-read-KB/s,eth0-read-KB/s,lo-write-KB/s,eth0-write-KB/s,"
        "veth0-read-KB/s,veth0-write-KB/s,\n"
        "NET,T0002,5.0,,7.0,,,\n"
        "ZZZZ,T0003,14:05:23,05-MAR-2008\n"
        "NET,T0003,9.0,,11.0,,12.0,13.0,\n";
    std::vector<value_case> cases = {
        {"NET", 1, "lo-read-KB/s", 1.0},     {"NET", 1, "eth0-write-KB/s", 4.0},
        {"NET", 1, "veth0-read-KB/s", NAN},  {"NET", 2, "eth0-read-KB/s", NAN},
        {"NET", 2, "lo-write-KB/s", 7.0},    {"NET", 2, "veth0-write-KB/s", NAN},
        {"NET", 3, "lo-read-KB/s", 9.0},     {"NET", 3, "veth0-read-KB/s", 12.0},
        {"NET", 3, "veth0-write-KB/s", 13.0}};
    for (const std::string &t : {text, sorted_lines(text)}) {
        recording rec = parse_recording(t);
        ASSERT_TRUE(rec.find("NET"));
        EXPECT_EQ(rec.find("NET")->columns.size(), 6u);
        EXPECT_EQ(rec.skipped, 0);
        expect_values(rec, cases);
    }
}

// Past T9999 the tags have five digits, and byte order puts T10000 right
// after T1000: the snapshots still come back in the order they were taken.
TEST(Recording, FiveDigitTagsSortedReadInSnapshotOrder) {
    std::string text = "PROC,Processes alpha,Runnable\n";
    for (int n = 1; n <= 10002; n++) {
        // The longest pair of lines is 53 characters, 33 for ZZZZ,T10002 and 20 for PROC,T10002,
        // so 96 bytes leave room. %04d is a minimum width: 1000 gives T1000 and 10000 gives
        // T10000. The time is n seconds after midnight, so 10002 becomes 02:46:42.
        char b[96];
        snprintf(b, sizeof(b), "ZZZZ,T%04d,%02d:%02d:%02d,22-DEC-2026\nPROC,T%04d,%d.0\n", n,
                 n / 3600, n / 60 % 60, n % 60, n, n);
        text += b;
    }
    std::string sorted = sorted_lines(text);
    // Makes sure the input really has the awkward order. The ZZZZ line of T1000 is 32 characters
    // with its newline, so T10000 must start exactly 32 further on; the comma after T1000 sorts
    // before the fifth digit.
    ASSERT_NE(sorted.find("ZZZZ,T1000,"), std::string::npos);
    ASSERT_EQ(sorted.find("ZZZZ,T10000,"), sorted.find("ZZZZ,T1000,") + 32);
    recording rec = parse_recording(sorted);
    std::vector<int> n = numbers(rec);
    ASSERT_EQ(n.size(), 10002u);
    EXPECT_TRUE(std::is_sorted(n.begin(), n.end()));
    // Snapshots 1000 and 10000 are neighbours in the sorted text, so a mix-up of their rows would
    // show in these two values.
    expect_values(rec, {{"PROC", 1000, "Runnable", 1000.0}, {"PROC", 10000, "Runnable", 10000.0}});
    EXPECT_EQ(digest(parse_recording(text)), digest(rec));
}

TEST(Recording, FileCutInTheMiddleOfASnapshot) {
    std::string text = recording_text("all-lines.zolt");
    size_t cut = text.find("DISKREAD,T0003,102.0,2");
    ASSERT_NE(std::string::npos, cut);
    // The searched text is 22 characters long, so the file now ends right after the digit 2. That
    // digit alone would pass for a complete number, which is why the whole line has to be dropped
    // and counted in cut.
    recording rec = parse_recording(text.substr(0, cut + 22)); // inside the second value
    EXPECT_EQ((std::vector<int>{1, 2, 3}), numbers(rec));
    EXPECT_EQ(1, rec.cut);
    expect_values(rec, {
                           {"DISKBUSY", 3, "sdc", 99.5}, // before the cut
                           {"JFSFILE", 3, "/", 47.2},
                           {"DISKREAD", 3, "sda", NAN}, // the cut line is left out whole
                           {"DISKREAD", 2, "sda", 101.0},
                           {"DISKWRITE", 3, "sda", NAN}, // never written
                           {"DGBUSY", 3, "system", NAN},
                       });
    EXPECT_EQ(4u, rec.top.size()); // snapshot 3 has no TOP line yet
}

TEST(Recording, UnknownAndDamagedLinesAreCountedNotFatal) {
    recording rec = parse_recording("ZZZZ,T0001,10:00:00,01-JUN-2024\n"
                                    "CPU_ALL,CPU Total x,User%,Sys%,Wait%,Idle%,Busy,CPUs\n"
                                    "CPU_ALL,T0001,1.0,2.0,3.0,94.0,,4\n"
                                    "rrdtool update cpu_all.rrd 1204725901:1.0:2.0\n"
                                    "CPU_ALL,T99999999999,1.0\n"        // damaged tag: not a header
                                    "CPU_ALL,T9999999,1.0\n"            // a snapshot without a time
                                    "DISKBUSY16,T0001,5.0\n"            // no such disk group
                                    "CPU_ALL,T0002,x,,3.5\n"            // not numbers
                                    "ZZZZ,T0002,25:00:00,01-JUN-2024\n" // no such time
                                    "\n"
                                    "\x01\x02binary,\xff\n"
                                    "TOP,12x,T0001,1\n"
                                    "UARG,T0001\n");
    EXPECT_EQ(6, rec.skipped);
    EXPECT_EQ(0, rec.cut);
    EXPECT_EQ((std::vector<int>{1}), numbers(rec));
    EXPECT_EQ(3u, rec.find("CPU_ALL")->slots()); // one row for each snapshot seen, however numbered
    EXPECT_EQ((std::vector<std::string>{"User%", "Sys%", "Wait%", "Idle%", "Busy", "CPUs"}),
              rec.find("CPU_ALL")->columns);
    expect_values(rec, {{"CPU_ALL", 1, "Idle%", 94.0},
                        {"CPU_ALL", 2, "User%", NAN},
                        {"CPU_ALL", 2, "Wait%", 3.5},
                        {"CPU_ALL", 2, "CPUs", NAN}});
}

TEST(Recording, SnapshotTimes) {
    struct {
        const char *hms, *date;
        long long t;
    } cases[] = {
        {"14:05:03", "05-MAR-2008", 1204725903}, {"00:00:00", "01-JAN-1970", 0},
        {"23:59:59", "31-DEC-2037", 2145916799}, {"14:05:03", "05-Mar-2008", 1204725903},
        {"24:00:00", "05-MAR-2008", -1},         {"14:05", "05-MAR-2008", -1},
        {"14:05:03", "05-XYZ-2008", -1},         {"14:05:03", "32-MAR-2008", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.t, report::snapshot_time(c.hms, c.date)) << c.hms << " " << c.date;
    EXPECT_EQ(1, report::snapshot_number("T0001"));
    EXPECT_EQ(10000, report::snapshot_number("T10000"));
    EXPECT_EQ(0, report::snapshot_number("T"));
    EXPECT_EQ(0, report::snapshot_number("T0000"));
    EXPECT_EQ(0, report::snapshot_number("0001"));
}

// The recordings zolt made on the fixture trees: the partition with every
// section, 256 CPUs, 300 disks in groups.
TEST(Recording, RecordedByZolt) {
    recording lpar = parse_recording(recording_text("lpar.zolt"));
    EXPECT_EQ(0, lpar.skipped);
    EXPECT_EQ(0, lpar.cut);
    EXPECT_EQ("alpha", lpar.value("host"));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), numbers(lpar));
    expect_values(lpar, {{"LPAR", 2, "PhysicalCPU", 1.860015},
                         {"LPAR", 2, "partition_entitled_capacity", 1.5},
                         {"LPAR", 3, "pool_idle_time", 5791208528715110.0},
                         {"CPU01", 2, "User%", 92.6},
                         {"CPU_ALL", 2, "User%", 23.0},
                         {"PROC", 2, "pswitch", 8246.0},
                         {"MEM", 2, "memfree", 847.9},
                         {"MEM", 1, "bigfree", -1.0},
                         {"HUGEPAGES", 2, "HugeFree", 10},
                         {"HUGEPAGES", 1, "HugeSizeMB", 16},
                         {"VM", 2, "pgpgout", 713296}, // the growth over the interval
                         {"VM", 1, "nr_slab", -1},     // not in this kernel's file
                         {"DISKWRITE", 2, "vda", 142863.2},
                         {"DISKBSIZE", 2, "vda", 736},
                         {"DISKBUSY", 2, "vda", 36.4},
                         {"NET", 2, "eth0-read-KB/s", 2},
                         {"NETPACKET", 2, "lo-write/s", 1},
                         {"NFSCLIV3", 2, "getattr", 82},
                         {"NFSSVRV3", 2, "read", 442},
                         {"NFSCLIV2", 2, "fsstat", 0}});
    // A value the partition's meminfo lacks is -1 kB, written -0.0 MB.
    double high = lpar.find("MEM")->at(lpar.slot_of(1), 1);
    EXPECT_TRUE(high == 0 && std::signbit(high)) << high;
    // A mount over a mount is a second column of the same name.
    EXPECT_EQ((std::vector<std::string>{"/dev", "/dev/shm", "/", "/dev/shm"}),
              lpar.find("JFSFILE")->columns);
    double used = value_of(lpar, {"JFSFILE", 2, "/", 0});
    EXPECT_TRUE(used >= 0 && used <= 100) << used;

    // TOP names stop at the first blank; UARG has the whole command line.
    ASSERT_EQ(3u, lpar.top.size());
    std::map<int, const report::top_row *> top;
    for (const auto &r : lpar.top) top[r.pid] = &r;
    ASSERT_EQ(1u, top.count(27984));
    EXPECT_EQ(2, lpar.numbers[top[27984]->snap]);
    EXPECT_EQ("my", top[27984]->command);
    EXPECT_DOUBLE_EQ(10.0, top[27984]->values[0]);
    EXPECT_DOUBLE_EQ(1888, top[27984]->values[4]);
    EXPECT_DOUBLE_EQ(20, top[27984]->values[8]);
    EXPECT_DOUBLE_EQ(50.0, top.at(27989)->values[1]);
    EXPECT_EQ("bad", top.at(27985)->command);
    EXPECT_EQ("/usr/bin/python3 /srv/app/my prog.py --queues=high,low --name \"w1\"",
              lpar.uarg.at(27984));
    EXPECT_EQ("./bad) R 9 (x", lpar.uarg.at(27985));
    EXPECT_EQ("sh -c while :; do :; done", lpar.uarg.at(27989));
    EXPECT_EQ(0u, lpar.errors.size());

    recording smp = parse_recording(recording_text("big-smp.zolt"));
    EXPECT_EQ(0, smp.skipped);
    EXPECT_EQ("256,256", smp.value("cpus"));
    int cpus = 0;
    for (const auto &[tag, t] : smp.tables)
        if (tag.rfind("CPU", 0) == 0 && tag != "CPU_ALL") cpus += t.slots() == 3;
    EXPECT_EQ(256, cpus);
    ASSERT_NE(nullptr, smp.find("CPU256"));
    EXPECT_EQ("CPU 256 bigbox", smp.find("CPU256")->title);
    expect_values(smp, {{"CPU256", 2, "User%", 5.6}, {"CPU_ALL", 2, "CPUs", 256}});

    // 300 disks: each kind in two lines of 150, merged in their order.
    recording disks = parse_recording(recording_text("disks300.zolt"));
    EXPECT_EQ(0, disks.skipped);
    EXPECT_EQ("300,", disks.value("disks"));
    for (const char *kind : {"DISKBUSY", "DISKREAD", "DISKWRITE", "DISKXFER", "DISKBSIZE"}) {
        const report::table *t = disks.find(kind);
        ASSERT_NE(nullptr, t) << kind;
        ASSERT_EQ(300u, t->columns.size()) << kind;
        EXPECT_EQ("sda", t->columns[0]);
        EXPECT_EQ("sdet", t->columns[149]);
        EXPECT_EQ("sdeu", t->columns[150]);
        EXPECT_EQ("sdkn", t->columns[299]);
        EXPECT_EQ(300u, t->width(disks.slot_of(3))) << kind;
        EXPECT_EQ(nullptr, disks.find(std::string(kind) + "1"));
    }
    // Disk k read 8 sectors k times a second, then 2k times; every third disk wrote as often, 16
    // sectors.
    expect_values(disks, {{"DISKREAD", 2, "sdb", 4},
                          {"DISKREAD", 3, "sdkn", 2392},
                          {"DISKREAD", 3, "sdeu", 1200},
                          {"DISKWRITE", 3, "sdkl", 4752},
                          {"DISKWRITE", 3, "sdkn", 0},
                          {"DISKXFER", 2, "sdkn", 299},
                          {"DISKBUSY", 3, "sdkn", 60},
                          {"DGBUSY", 3, "all", 29.9},
                          {"DGBUSY", 3, "first", 0.9},
                          {"DGREAD", 2, "rest", 194052},
                          {"DGWRITE", 3, "first", 180},
                          {"DGSIZE", 2, "all", 4.5},
                          {"DGXFER", 3, "rest", 119274}});
    EXPECT_EQ((std::vector<std::string>{"first", "rest", "all"}), disks.find("DGBUSY")->columns);
    // The groups' members, a group of more than 128 over its continued lines.
    ASSERT_EQ(3u, disks.groups.size());
    const std::pair<const char *, size_t> sizes[] = {{"first", 10}, {"rest", 290}, {"all", 300}};
    for (size_t g = 0; g < 3; g++) {
        EXPECT_EQ(sizes[g].first, disks.groups[g].name);
        EXPECT_EQ(sizes[g].second, disks.groups[g].members.size()) << sizes[g].first;
    }
    EXPECT_EQ("sdk", disks.groups[1].members.front());
    EXPECT_EQ("sdkn", disks.groups[2].members.back());
}

} // namespace

namespace {

// A number too big for its field is one damaged line, never the end of the
// reading: the lines around it are read as usual.
TEST(Recording, NumbersOutOfRangeAreDamagedLines) {
    const std::string good = "ZZZZ,T0001,10:00:00,01-JUN-2024\n"
                             "CPU_ALL,CPU Total x,User%,Sys%,Wait%,Idle%\n"
                             "CPU_ALL,T0001,1.0,2.0,3.0,94.0\n";
    const char *damaged[] = {
        "CPU99999999999,T0002,1,1,0,98\n",
        "CPUTICKS99999999999999999999,T0001,1,2,3,4,5,6,7,8\n",
        "TOP,99999999999,T0001,1.5,1.0,0.5,1,2,3,4,5,6,7,sh\n",
        "TOP,4194305,T0001,1.5,1.0,0.5,1,2,3,4,5,6,7,sh\n", // one past the kernel's highest pid
        "UARG,T0001,99999999999,1,sh -c x\n",
        "BBBP,999999999999999999999,/proc/stat,\"x\"\n",
        "ZZZT,T0001,2026-12-31T03:16:15.123456Z,1e999\n",
        "ZZZT,T0001,2026-13-31T03:16:15.123456Z,1.0\n",
        "ZZZT,T0001,2026-12-31T03:16:15.1234567890123Z,1.0\n",
    };
    for (const char *line : damaged) {
        recording rec = parse_recording(good + line);
        EXPECT_EQ(1, rec.damaged) << line;
        EXPECT_EQ(0, rec.skipped) << line;
        EXPECT_EQ((std::vector<int>{1}), numbers(rec)) << line;
        EXPECT_TRUE(rec.top.empty() && rec.uarg.empty() && rec.bbbp.empty()) << line;
        EXPECT_TRUE(std::isnan(rec.precise[0])) << line;
        expect_values(rec, {{"CPU_ALL", 1, "Idle%", 94.0}});
        EXPECT_EQ(nullptr, rec.find("CPU99999999999"));
    }
    // The highest pid the kernel gives is still a process.
    recording top = parse_recording(good + "TOP,4194304,T0001,1.5,1.0,0.5,1,2,3,4,5,6,7,sh\n");
    ASSERT_EQ(1u, top.top.size());
    EXPECT_EQ(4194304, top.top[0].pid);
    // inf and nan are not figures a recording holds.
    recording odd = parse_recording(
        "ZZZZ,T0001,10:00:00,01-JUN-2024\nCPU_ALL,CPU Total x,User%,Sys%,Wait%,Idle%\n"
        "CPU_ALL,T0001,inf,nan,1e999,-inf\n");
    for (const char *col : {"User%", "Sys%", "Wait%", "Idle%"})
        expect_values(odd, {{"CPU_ALL", 1, col, NAN}});
}

// The precise time line: UTC with microseconds and the interval of the
// reading; the zone of the recording is its wall clock against it.
TEST(Recording, PreciseSnapshotTimes) {
    recording rec = parse_recording("ZZZZ,T0001,05:16:15,31-DEC-2026\n"
                                    "ZZZT,T0001,2026-12-31T03:16:15.123456Z,1.000123\n"
                                    "ZZZT,T0002,2026-12-31T03:16:16.173456Z,1.05\n" // no ZZZZ line
                                    "ZZZZ,T0003,05:16:17,31-DEC-2026\n");           // no ZZZT line
    EXPECT_EQ((std::vector<int>{1, 2, 3}), numbers(rec));
    ASSERT_TRUE(rec.zone_known);
    EXPECT_EQ(7200, rec.zone_offset);
    EXPECT_DOUBLE_EQ(1798686975.123456, rec.when(rec.slot_of(1)));
    EXPECT_DOUBLE_EQ(1798686976.173456, rec.when(rec.slot_of(2)));
    EXPECT_DOUBLE_EQ(1798686977.0, rec.when(rec.slot_of(3))); // its wall clock less the zone
    EXPECT_DOUBLE_EQ(1.000123, rec.intervals[rec.slot_of(1)]);
    EXPECT_TRUE(std::isnan(rec.intervals[rec.slot_of(3)]));
    EXPECT_EQ(0, rec.damaged);
    // Without ZZZT the ZZZZ time stands, as UTC.
    recording old = parse_recording("ZZZZ,T0001,05:16:15,31-DEC-2026\n");
    EXPECT_FALSE(old.zone_known);
    EXPECT_FALSE(old.has_precise());
    EXPECT_DOUBLE_EQ(1798694175.0, old.when(0));
    struct {
        const char *iso;
        double t;
    } cases[] = {{"1970-01-01T00:00:00Z", 0},
                 {"1970-01-01T00:00:01.5Z", 1.5},
                 {"2026-12-31T03:16:15.123456Z", 1798686975.123456},
                 {"2026-12-31T03:16:15", NAN},
                 {"2026-12-31 03:16:15Z", NAN},
                 {"2026-12-31T24:00:00Z", NAN},
                 {"2026-12-31T03:16:15.Z", NAN},
                 {"2026-12-31T03:16:15.12a456Z", NAN},
                 {"+026-12-31T03:16:15Z", NAN}};
    for (const auto &c : cases) {
        double t = report::utc_time(c.iso);
        if (std::isnan(c.t))
            EXPECT_TRUE(std::isnan(t)) << c.iso << " " << t;
        else
            EXPECT_DOUBLE_EQ(c.t, t) << c.iso;
    }
}

// A device that came during the run: its header line written again with one
// more column, which later lines fill. The second header names the columns,
// whichever comes first in the file.
TEST(Recording, HeaderWrittenAgainWithMoreColumns) {
    std::string text = "ZZZZ,T0001,10:00:00,01-JUN-2024\n"
                       "ZZZZ,T0002,10:00:01,01-JUN-2024\n"
                       "NET,Network I/O x,lo-read-KB/s,lo-write-KB/s\n"
                       "NET,T0001,1.0,2.0\n"
                       "NET,Network I/O x,lo-read-KB/s,lo-write-KB/s,eth9-read-KB/s\n"
                       "NET,T0002,3.0,4.0,5.0\n"
                       "DISKBUSY,Disk %Busy x,sda\n"
                       "DISKBUSY,T0001,10.0\n"
                       "DISKBUSY,Disk %Busy x,sda,sdz\n"
                       "DISKBUSY,T0002,20.0,30.0\n";
    for (const std::string &t : {text, sorted_lines(text)}) {
        recording rec = parse_recording(t);
        EXPECT_EQ((std::vector<std::string>{"lo-read-KB/s", "lo-write-KB/s", "eth9-read-KB/s"}),
                  rec.find("NET")->columns);
        EXPECT_EQ((std::vector<std::string>{"sda", "sdz"}), rec.find("DISKBUSY")->columns);
        expect_values(rec, {{"NET", 2, "eth9-read-KB/s", 5.0},
                            {"NET", 1, "eth9-read-KB/s", NAN},
                            {"NET", 1, "lo-write-KB/s", 2.0},
                            {"DISKBUSY", 2, "sdz", 30.0},
                            {"DISKBUSY", 1, "sda", 10.0}});
    }
}

// With -l 3 the sixteen named groups hold disks 0-47 ("" and "1" ... "15");
// every disk after them goes into lines tagged Too-Many-Disks.
std::string most_groups_recording(int disks) {
    static const char *const kinds[] = {"DISKBUSY", "DISKREAD", "DISKWRITE", "DISKXFER",
                                        "DISKBSIZE"};
    std::string text =
        "AAA,disks_per_line,3\nZZZZ,T0001,10:00:00,01-JUN-2024\nZZZZ,T0002,10:00:01,01-JUN-2024\n";
    auto suffix = [](int i) {
        return i < 3    ? std::string()
               : i < 48 ? std::to_string(i / 3)
                        : std::string("Too-Many-Disks");
    };
    for (int k = 0; k < 5; k++)
        for (int i = 0; i < disks; i += 3) {
            text += std::string(kinds[k]) + suffix(i) + ",Disk x";
            for (int d = i; d < std::min(disks, i + 3); d++) text += ",d" + std::to_string(d);
            text += "\n";
        }
    for (int snap = 1; snap <= 2; snap++)
        for (int k = 0; k < 5; k++)
            for (int i = 0; i < disks; i += 3) {
                text += std::string(kinds[k]) + suffix(i) + ",T000" + std::to_string(snap);
                for (int d = i; d < std::min(disks, i + 3); d++)
                    text += "," + std::to_string(k * 1000 + d + snap) + ".0";
                text += "\n";
            }
    return text;
}

TEST(Recording, TheMostDiskGroupsTheFormatAllows) {
    std::string text = most_groups_recording(51);
    for (const std::string &t : {text, sorted_lines(text)}) {
        recording rec = parse_recording(t);
        EXPECT_EQ(0, rec.skipped);
        for (const char *kind : {"DISKBUSY", "DISKREAD", "DISKWRITE", "DISKXFER", "DISKBSIZE"}) {
            const report::table *tb = rec.find(kind);
            ASSERT_NE(nullptr, tb) << kind;
            ASSERT_EQ(51u, tb->columns.size()) << kind;
            EXPECT_EQ("d45", tb->columns[45]) << kind;
            EXPECT_EQ("d50", tb->columns[50]) << kind;
        }
        expect_values(rec, {{"DISKBUSY", 2, "d45", 47},    // the sixteenth group, DISKBUSY15
                            {"DISKBSIZE", 1, "d47", 4048}, // DISKBSIZE15
                            {"DISKREAD", 2, "d48", 1050},  // Too-Many-Disks
                            {"DISKXFER", 2, "d50", 3052},
                            {"DISKWRITE", 1, "d0", 2001}});
    }
}

} // namespace

namespace {

// A cgroup's figure by column name: NaN when empty, -1 when the cgroup or
// column is missing.
double cgroup_value(const recording &rec, const std::string &path, int snap, const char *col) {
    auto it = rec.cgroups.find(path);
    if (it == rec.cgroups.end()) return -1;
    const report::table &t = it->second;
    auto c = std::find(t.columns.begin(), t.columns.end(), col);
    if (c == t.columns.end()) return -1;
    return t.at(rec.slot_of(snap), static_cast<size_t>(c - t.columns.begin()));
}

} // namespace

// One table per cgroup path with the header's columns; an empty field (a
// baseline, no limit) has no value; file order or sorted read the same.
TEST(Recording, CgroupLinesByPath) {
    std::string text = "ZZZZ,T0001,14:05:01,05-MAR-2008\n"
                       "ZZZZ,T0002,14:06:01,05-MAR-2008\n"
                       "CGROUP,Control Groups alpha cpu=v2,Cgroup,CPU%,MemBytes,MemLimit,IOFull10\n"
                       "CGROUP,T0001,/a.slice,,4096,,\n"
                       "CGROUP,T0002,/a.slice,12.5,8192,,0.50\n"
                       "CGROUP,T0002,/b.slice/x_y.service,3.0,1,2,\n";
    for (const std::string &t : {text, sorted_lines(text)}) {
        recording rec = parse_recording(t);
        EXPECT_EQ(rec.skipped, 0);
        EXPECT_EQ(rec.cgroups.size(), 2u);
        EXPECT_EQ(rec.cgroup_title, "Control Groups alpha cpu=v2");
        EXPECT_TRUE(std::isnan(cgroup_value(rec, "/a.slice", 1, "CPU%")));
        EXPECT_EQ(cgroup_value(rec, "/a.slice", 1, "MemBytes"), 4096);
        EXPECT_EQ(cgroup_value(rec, "/a.slice", 2, "CPU%"), 12.5);
        EXPECT_EQ(cgroup_value(rec, "/a.slice", 2, "IOFull10"), 0.5);
        EXPECT_TRUE(std::isnan(cgroup_value(rec, "/a.slice", 2, "MemLimit")));
        EXPECT_EQ(cgroup_value(rec, "/b.slice/x_y.service", 2, "MemLimit"), 2);
        EXPECT_TRUE(std::isnan(cgroup_value(rec, "/b.slice/x_y.service", 1, "CPU%")));
    }
}
