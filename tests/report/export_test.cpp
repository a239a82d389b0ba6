#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "report/export.h"
#include "support.h"

namespace {

// Each pass moves end just past the next newline, so the returned text keeps its last newline.
std::string first_lines(const std::string &s, int n) {
    size_t end = 0;
    for (int i = 0; i < n && end != std::string::npos; i++) end = s.find('\n', end) + 1;
    return s.substr(0, end);
}

std::string exported(const std::string &text, bool influx) {
    auto rec = report::parse_recording(text);
    auto m = report::build_export(rec);
    return captured(
        [&](FILE *f) { influx ? report::write_influx(m, f) : report::write_openmetrics(m, f); });
}

// The whole exports of a hand-made recording with every line kind and of one
// zolt recorded on the partition fixtures and one on the cgroup fixtures, as
// written and after sort.
TEST(Export, ByteForByte) {
    for (const char *name : {"all-lines", "lpar", "psi", "cgroups"}) {
        std::string text = recording_text(std::string(name) + ".zolt");
        for (bool influx : {false, true}) {
            std::string want = slurp(std::string(ZOLT_REPORT_EXPECTED) + "/" + name +
                                     (influx ? ".influx" : ".openmetrics"));
            ASSERT_FALSE(want.empty()) << name;
            EXPECT_EQ(want, exported(text, influx))
                << name << (influx ? " influx" : " openmetrics");
            EXPECT_EQ(want, exported(sorted_lines(text), influx)) << name << " sorted";
        }
    }
}

// PSI: a series per resource, the averages and the stalled share in base
// units; a field left empty (a line the kernel has not) is no sample.
TEST(Export, PressureAsRecorded) {
    std::string text =
        "ZZZZ,T0001,00:00:10,01-JAN-1970\n"
        "ZZZZ,T0002,00:00:20,01-JAN-1970\n"
        "PSI,Pressure Stall Information x,cpu_some_avg10,cpu_some_avg60,cpu_some_avg300,"
        "cpu_some_us_per_s,cpu_full_avg10,cpu_full_avg60,cpu_full_avg300,cpu_full_us_per_s,"
        "irq_full_avg10,irq_full_avg60,irq_full_avg300,irq_full_us_per_s\n"
        "PSI,T0001,12.50,3.00,1.25,,,,,,0.00,0.00,0.00,\n"
        "PSI,T0002,20.00,4.50,1.30,987654.3,,,,,0.10,0.02,0.00,25.0\n";
    EXPECT_EQ("zolt_pressure,resource=cpu some_avg10_ratio=0.125,some_avg60_ratio=0.03,"
              "some_avg300_ratio=0.0125 10000000000\n"
              "zolt_pressure,resource=cpu some_avg10_ratio=0.2,some_avg60_ratio=0.045,"
              "some_avg300_ratio=0.013,some_stalled_ratio=0.9876543 20000000000\n"
              "zolt_pressure,resource=irq full_avg10_ratio=0,full_avg60_ratio=0,"
              "full_avg300_ratio=0 10000000000\n"
              "zolt_pressure,resource=irq full_avg10_ratio=0.001,full_avg60_ratio=2e-04,"
              "full_avg300_ratio=0,full_stalled_ratio=2.5e-05 20000000000\n",
              exported(text, true));
    EXPECT_EQ(
        "# TYPE zolt_pressure_some_stalled_ratio gauge\n"
        "# UNIT zolt_pressure_some_stalled_ratio ratio\n"
        "# HELP zolt_pressure_some_stalled_ratio Share of the interval in which some tasks "
        "stalled on the resource, from the growth of its stall time (0-1).\n"
        "zolt_pressure_some_stalled_ratio{resource=\"cpu\"} 0.9876543 20\n",
        first_lines(exported(text, false)
                        .substr(exported(text, false).find("# TYPE zolt_pressure_some_stalled")),
                    4));
}

// Names with blanks, commas, quotes and backslashes stay one label value.
TEST(Export, LabelsAreEscaped) {
    std::string text = "AAA,host,my host\n"
                       "ZZZZ,T0001,00:00:10,01-JAN-1970\n"
                       "JFSFILE,JFS Filespace %Used x,/mnt/a b,/mnt/c\\d\n"
                       "JFSFILE,T0001,1.0,2.0\n"
                       "TOP,0000007,T0001,1.5,1.0,0.5,1,2,3,4,5,6,7,we\"ird,name\n";
    EXPECT_EQ(
        "# TYPE zolt_filesystem_used_ratio gauge\n"
        "# UNIT zolt_filesystem_used_ratio ratio\n"
        "# HELP zolt_filesystem_used_ratio Share of the filesystem's space in use (0-1).\n"
        "zolt_filesystem_used_ratio{host=\"my host\",filesystem=\"/mnt/a b\"} 0.01 10\n"
        "zolt_filesystem_used_ratio{host=\"my host\",filesystem=\"/mnt/c\\\\d\"} 0.02 10\n"
        "# TYPE zolt_process_cpu_ratio gauge\n"
        "# UNIT zolt_process_cpu_ratio ratio\n"
        "# HELP zolt_process_cpu_ratio CPU time of the process over the interval, in CPUs (1 is "
        "one CPU all "
        "the time).\n"
        "zolt_process_cpu_ratio{host=\"my host\",pid=\"7\",command=\"we\\\"ird,name\"} 0.015 10\n",
        first_lines(exported(text, false), 9));
    std::string influx = exported(text, true);
    EXPECT_EQ(
        "zolt_filesystem,host=my\\ host,filesystem=/mnt/a\\ b used_ratio=0.01 10000000000\n"
        "zolt_filesystem,host=my\\ host,filesystem=/mnt/c\\\\d used_ratio=0.02 10000000000\n"
        "zolt_process,host=my\\ host,pid=7,command=we\"ird\\,name "
        "cpu_ratio=0.015,user_ratio=0.01,sys_ratio=0.005,"
        "size_bytes=1024,resident_bytes=2048,text_bytes=3072,data_bytes=4096,shared_lib_bytes=5120,"
        "minor_faults_per_second=6,major_faults_per_second=7 10000000000\n",
        influx);
}

// Values that stand for "could not be read" are no samples.
TEST(Export, MissingValuesAreLeftOut) {
    std::string text =
        "ZZZZ,T0001,00:00:01,01-JAN-1970\n"
        "ZZZZ,T0002,00:00:02,01-JAN-1970\n"
        "DISKBUSY,Disk %Busy x,sda\n"
        "DISKBUSY,T0001,101.00\n"
        "DISKBUSY,T0002,50.0\n"
        "LPAR,Shared CPU LPAR Stats x,PhysicalCPU,capped,shared_processor_mode,"
        "system_potential_processors,system_active_processors,pool_capacity,MinEntCap\n"
        "LPAR,T0001, 0.500000,0,1,4,4,400,-9.99\n"
        "CPU_ALL,T0003,1.0,1.0,1.0,97.0,,1\n"; // a snapshot without a time
    EXPECT_EQ(
        "# TYPE zolt_lpar_physical_processors gauge\n"
        "# UNIT zolt_lpar_physical_processors processors\n"
        "# HELP zolt_lpar_physical_processors Physical processors the partition used over the "
        "interval.\n"
        "zolt_lpar_physical_processors 0.5 1\n"
        "# TYPE zolt_lpar_capped gauge\n"
        "# HELP zolt_lpar_capped 1 when the partition is capped, else 0.\n"
        "zolt_lpar_capped 0 1\n"
        "# TYPE zolt_lpar_shared_processor_mode gauge\n"
        "# HELP zolt_lpar_shared_processor_mode 1 when the partition runs on the shared processor "
        "pool, else 0.\n"
        "zolt_lpar_shared_processor_mode 1 1\n"
        "# TYPE zolt_lpar_system_potential_processors gauge\n"
        "# UNIT zolt_lpar_system_potential_processors processors\n"
        "# HELP zolt_lpar_system_potential_processors Processors the whole system could have.\n"
        "zolt_lpar_system_potential_processors 4 1\n"
        "# TYPE zolt_lpar_system_active_processors gauge\n"
        "# UNIT zolt_lpar_system_active_processors processors\n"
        "# HELP zolt_lpar_system_active_processors Processors active in the whole system.\n"
        "zolt_lpar_system_active_processors 4 1\n"
        "# TYPE zolt_lpar_pool_capacity gauge\n"
        "# HELP zolt_lpar_pool_capacity Capacity of the shared processor pool, as lparcfg gives "
        "it.\n"
        "zolt_lpar_pool_capacity 400 1\n"
        "# TYPE zolt_disk_busy_ratio gauge\n"
        "# UNIT zolt_disk_busy_ratio ratio\n"
        "# HELP zolt_disk_busy_ratio Share of the interval the disk was busy (0-1).\n"
        "zolt_disk_busy_ratio{disk=\"sda\"} 0.5 2\n"
        "# EOF\n",
        exported(text, false));
}

} // namespace

namespace {

// 0 and 100 are figures, of an idle and of a saturated device; only shares
// outside 0-100 stand for a failed reading.
TEST(Export, TheEdgesOfAShareAreValues) {
    std::string text = "ZZZZ,T0001,00:00:01,01-JAN-1970\n"
                       "DISKBUSY,Disk %Busy x,sda,sdb,sdc,sdd\n"
                       "DISKBUSY,T0001,0.0,100.0,-0.01,100.01\n"
                       "CPU_ALL,CPU Total x,User%,Sys%,Wait%,Idle%\n"
                       "CPU_ALL,T0001,100.0,0.0,0.0,0.0\n";
    std::string om = exported(text, false), influx = exported(text, true);
    for (const char *line :
         {"zolt_disk_busy_ratio{disk=\"sda\"} 0 1\n", "zolt_disk_busy_ratio{disk=\"sdb\"} 1 1\n",
          "zolt_cpu_user_ratio{cpu=\"all\"} 1 1\n", "zolt_cpu_idle_ratio{cpu=\"all\"} 0 1\n"})
        EXPECT_NE(std::string::npos, om.find(line)) << line << om;
    for (const char *left_out : {"disk=\"sdc\"", "disk=\"sdd\""})
        EXPECT_EQ(std::string::npos, om.find(left_out)) << left_out;
    EXPECT_EQ("zolt_cpu,cpu=all user_ratio=1,sys_ratio=0,wait_ratio=0,idle_ratio=0 1000000000\n"
              "zolt_disk,disk=sda busy_ratio=0 1000000000\n"
              "zolt_disk,disk=sdb busy_ratio=1 1000000000\n",
              influx);
}

// The precise times: to the microsecond in both exports.
TEST(Export, PreciseTimes) {
    std::string text = "ZZZZ,T0001,10:00:00,31-DEC-2026\n"
                       "ZZZT,T0001,2026-12-31T09:00:00.000250Z,1.05\n"
                       "PROC,Processes x,Runnable\n"
                       "PROC,T0001,3.0\n";
    EXPECT_NE(std::string::npos, exported(text, false).find(" 3 1798707600.00025\n"));
    EXPECT_EQ("zolt_proc runnable_processes=3 1798707600000250000\n", exported(text, true));
}

} // namespace

namespace {

// The list of families is what a second writer serves: every name is
// distinct, lower case, ends in its unit, and has a help text.
TEST(Export, EveryFamilyIsNamedForItsUnit) {
    std::vector<std::string> names;
    for (const auto &f : report::families) {
        std::string name = f.name(), unit = f.unit;
        EXPECT_EQ(std::string::npos,
                  name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"))
            << name;
        EXPECT_FALSE(std::string(f.help).empty()) << name;
        EXPECT_STREQ("gauge", f.type) << name;
        if (!unit.empty()) {
            EXPECT_TRUE(name.size() > unit.size() &&
                        name.compare(name.size() - unit.size(), unit.size(), unit) == 0 &&
                        name[name.size() - unit.size() - 1] == '_')
                << name << " " << unit;
        }
        for (const char *abbreviated : {"_kb", "_mb", "_percent", "_total"})
            EXPECT_EQ(std::string::npos, name.find(abbreviated)) << name;
        EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), name)) << name;
        names.push_back(name);
    }
}

// Values in base units: MB and KB as bytes, shares as 0-1, growth per second
// of the recorded interval, the ticks of an interval as shares of their row.
TEST(Export, BaseUnits) {
    std::string text = "AAA,interval,10\n"
                       "ZZZZ,T0001,00:00:10,01-JAN-1970\n"
                       "ZZZT,T0001,1970-01-01T00:00:10.000000Z,10.0\n"
                       "ZZZZ,T0002,00:00:20,01-JAN-1970\n"
                       "ZZZT,T0002,1970-01-01T00:00:20.000000Z,8.0\n"
                       "MEM,Memory MB x,memtotal,hightotal\n"
                       "MEM,T0001,1.5,-0.0\n"
                       "VM,Paging and Virtual "
                       "Memory,nr_dirty,nr_writeback,nr_unstable,nr_page_table_pages,nr_mapped,"
                       "nr_slab,pgpgin,pgpgout,pswpin\n"
                       "VM,T0002,5,-1,0,0,0,0,400,0,16\n"
                       "CPUTICKS_ALL,AAA,user,sys,wait,idle,nice,irq,softirq,steal\n"
                       "CPUTICKS_ALL,T0001,50,25,0,25,0,0,0,0\n"
                       "CPUTICKS_ALL,T0002,30,10,0,50,0,2,0,8\n"
                       "DISKREAD,Disk Read KB/s x,sda\n"
                       "DISKREAD,T0002,2.5\n";
    EXPECT_EQ("zolt_cpu_ticks,cpu=all "
              "user_ratio=0.5,sys_ratio=0.25,wait_ratio=0,idle_ratio=0.25,nice_ratio=0,"
              "irq_ratio=0,softirq_ratio=0,steal_ratio=0 10000000000\n"
              "zolt_cpu_ticks,cpu=all "
              "user_ratio=0.3,sys_ratio=0.1,wait_ratio=0,idle_ratio=0.5,nice_ratio=0,"
              "irq_ratio=0.02,softirq_ratio=0,steal_ratio=0.08 20000000000\n"
              "zolt_mem size_bytes=1572864 10000000000\n"
              "zolt_vm "
              "nr_dirty_pages=5,nr_unstable_pages=0,nr_page_table_pages=0,nr_mapped_pages=0,nr_"
              "slab_pages=0,"
              "paged_in_bytes_per_second=51200,paged_out_bytes_per_second=0,swapped_in_pages_per_"
              "second=2 "
              "20000000000\n"
              "zolt_disk,disk=sda read_bytes_per_second=2560 20000000000\n",
              exported(text, true));
}

// zolt -Z records the ticks of each interval: each share is its row's part.
// The partition's recording over readings 5 s apart, the first and last
// intervals over readings that did not change: a row of no tick has no share.
// Worked out by hand from the ticks of T0002, 4000 for all and 500 a CPU.
// zolt's first per-CPU tick lines count from boot: they are not looked at.
TEST(Export, TickSharesOfTheirOwnRow) {
    std::string influx = exported(recording_text("ticks.zolt"), true), got;
    std::stringstream in(influx);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("zolt_cpu_ticks,", 0) == 0 &&
            (l.find(",cpu=all ") != std::string::npos ||
             l.find(" 1204725901000000000") == std::string::npos))
            got += l + "\n";
    auto line = [](const char *cpu, const char *shares) {
        return std::string("zolt_cpu_ticks,host=alpha,cpu=") + cpu + " " + shares +
               " 1204725906000000000\n";
    };
    EXPECT_EQ(
        line("all",
             "user_ratio=0.226,sys_ratio=0.01625,wait_ratio=0.00125,idle_ratio=0.739,nice_ratio=0,"
             "irq_ratio=0.00025,softirq_ratio=0.00125,steal_ratio=0.016") +
            line("1", "user_ratio=0.874,sys_ratio=0.036,wait_ratio=0,idle_ratio=0.034,nice_ratio=0,"
                      "irq_ratio=0,softirq_ratio=0.002,steal_ratio=0.054") +
            line("2",
                 "user_ratio=0.008,sys_ratio=0.014,wait_ratio=0.002,idle_ratio=0.976,nice_ratio=0,"
                 "irq_ratio=0,softirq_ratio=0,steal_ratio=0") +
            line("3", "user_ratio=0.856,sys_ratio=0.038,wait_ratio=0,idle_ratio=0.042,nice_ratio=0,"
                      "irq_ratio=0.002,softirq_ratio=0.004,steal_ratio=0.058") +
            line("4", "user_ratio=0.018,sys_ratio=0.006,wait_ratio=0,idle_ratio=0.972,nice_ratio=0,"
                      "irq_ratio=0,softirq_ratio=0,steal_ratio=0.004") +
            line("5", "user_ratio=0.006,sys_ratio=0.014,wait_ratio=0,idle_ratio=0.974,nice_ratio=0,"
                      "irq_ratio=0,softirq_ratio=0,steal_ratio=0.006") +
            line("6", "user_ratio=0.016,sys_ratio=0.006,wait_ratio=0,idle_ratio=0.974,nice_ratio=0,"
                      "irq_ratio=0,softirq_ratio=0.002,steal_ratio=0.002") +
            line("7",
                 "user_ratio=0.014,sys_ratio=0.006,wait_ratio=0.004,idle_ratio=0.976,nice_ratio=0,"
                 "irq_ratio=0,softirq_ratio=0,steal_ratio=0") +
            line("8",
                 "user_ratio=0.016,sys_ratio=0.01,wait_ratio=0.004,idle_ratio=0.964,nice_ratio=0,"
                 "irq_ratio=0,softirq_ratio=0.002,steal_ratio=0.004"),
        got);
    // The OpenMetrics family holds the same samples.
    std::string om = exported(recording_text("ticks.zolt"), false);
    EXPECT_NE(std::string::npos,
              om.find("\nzolt_cpu_ticks_user_ratio{host=\"alpha\",cpu=\"all\"} 0.226 1204725906\n"
                      "zolt_cpu_ticks_user_ratio{host=\"alpha\",cpu=\"1\"} "))
        << om;
}

} // namespace
