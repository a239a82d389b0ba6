#include <gtest/gtest.h>

#include "report/export.h"
#include "support.h"

namespace {

std::string first_lines(const std::string &s, int n) {
    size_t end = 0;
    for (int i = 0; i < n && end != std::string::npos; i++) end = s.find('\n', end) + 1;
    return s.substr(0, end);
}

std::string exported(const std::string &text, bool influx) {
    auto rec = report::parse_recording(text);
    auto m = report::build_export(rec);
    return captured([&](FILE *f) { influx ? report::write_influx(m, f) : report::write_openmetrics(m, f); });
}

// The whole exports of a hand-made recording with every line kind and of one
// zolt recorded on the partition fixtures, as written and after sort.
TEST(Export, ByteForByte) {
    for (const char *name : {"all-lines", "lpar"}) {
        std::string text = recording_text(std::string(name) + ".zolt");
        for (bool influx : {false, true}) {
            std::string want = slurp(std::string(ZOLT_REPORT_EXPECTED) + "/" + name + (influx ? ".influx" : ".openmetrics"));
            ASSERT_FALSE(want.empty()) << name;
            EXPECT_EQ(want, exported(text, influx)) << name << (influx ? " influx" : " openmetrics");
            EXPECT_EQ(want, exported(sorted_lines(text), influx)) << name << " sorted";
        }
    }
}

// Names with blanks, commas, quotes and backslashes stay one label value.
TEST(Export, LabelsAreEscaped) {
    std::string text = "AAA,host,my host\n"
                       "ZZZZ,T0001,00:00:10,01-JAN-1970\n"
                       "JFSFILE,JFS Filespace %Used x,/mnt/a b,/mnt/c\\d\n"
                       "JFSFILE,T0001,1.0,2.0\n"
                       "TOP,0000007,T0001,1.5,1.0,0.5,1,2,3,4,5,6,7,we\"ird,name\n";
    EXPECT_EQ("# TYPE zolt_filesystem_used_percent gauge\n"
              "zolt_filesystem_used_percent{host=\"my host\",filesystem=\"/mnt/a b\"} 1 10\n"
              "zolt_filesystem_used_percent{host=\"my host\",filesystem=\"/mnt/c\\\\d\"} 2 10\n"
              "# TYPE zolt_process_cpu_percent gauge\n"
              "zolt_process_cpu_percent{host=\"my host\",pid=\"7\",command=\"we\\\"ird,name\"} 1.5 10\n",
              first_lines(exported(text, false), 5));
    std::string influx = exported(text, true);
    EXPECT_EQ("zolt_filesystem,host=my\\ host,filesystem=/mnt/a\\ b used_percent=1 10000000000\n"
              "zolt_filesystem,host=my\\ host,filesystem=/mnt/c\\\\d used_percent=2 10000000000\n"
              "zolt_process,host=my\\ host,pid=7,command=we\"ird\\,name cpu_percent=1.5,usr_percent=1,sys_percent=0.5,"
              "size_kb=1,resident_kb=2,text_kb=3,data_kb=4,shared_lib_kb=5,minor_faults_per_second=6,"
              "major_faults_per_second=7 10000000000\n",
              influx);
}

// Values that stand for "could not be read" are no samples.
TEST(Export, MissingValuesAreLeftOut) {
    std::string text = "ZZZZ,T0001,00:00:01,01-JAN-1970\n"
                       "ZZZZ,T0002,00:00:02,01-JAN-1970\n"
                       "DISKBUSY,Disk %Busy x,sda\n"
                       "DISKBUSY,T0001,101.00\n"
                       "DISKBUSY,T0002,50.0\n"
                       "LPAR,Shared CPU LPAR Stats x,PhysicalCPU,capped,shared_processor_mode,"
                       "system_potential_processors,system_active_processors,pool_capacity,MinEntCap\n"
                       "LPAR,T0001, 0.500000,0,1,4,4,400,-9.99\n"
                       "CPU_ALL,T0003,1.0,1.0,1.0,97.0,,1\n"; // a snapshot without a time
    EXPECT_EQ("# TYPE zolt_lpar_physicalcpu gauge\n"
              "zolt_lpar_physicalcpu 0.5 1\n"
              "# TYPE zolt_lpar_capped gauge\n"
              "zolt_lpar_capped 0 1\n"
              "# TYPE zolt_lpar_shared_processor_mode gauge\n"
              "zolt_lpar_shared_processor_mode 1 1\n"
              "# TYPE zolt_lpar_system_potential_processors gauge\n"
              "zolt_lpar_system_potential_processors 4 1\n"
              "# TYPE zolt_lpar_system_active_processors gauge\n"
              "zolt_lpar_system_active_processors 4 1\n"
              "# TYPE zolt_lpar_pool_capacity gauge\n"
              "zolt_lpar_pool_capacity 400 1\n"
              "# TYPE zolt_disk_busy_percent gauge\n"
              "zolt_disk_busy_percent{disk=\"sda\"} 50 2\n"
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
         {"zolt_disk_busy_percent{disk=\"sda\"} 0 1\n",
          "zolt_disk_busy_percent{disk=\"sdb\"} 100 1\n",
          "zolt_cpu_user_percent{cpu=\"all\"} 100 1\n", "zolt_cpu_idle_percent{cpu=\"all\"} 0 1\n"})
        EXPECT_NE(std::string::npos, om.find(line)) << line << om;
    for (const char *left_out : {"disk=\"sdc\"", "disk=\"sdd\""})
        EXPECT_EQ(std::string::npos, om.find(left_out)) << left_out;
    EXPECT_EQ(
        "zolt_cpu,cpu=all user_percent=100,sys_percent=0,wait_percent=0,idle_percent=0 1000000000\n"
        "zolt_disk,disk=sda busy_percent=0 1000000000\n"
        "zolt_disk,disk=sdb busy_percent=100 1000000000\n",
        influx);
}

// The precise times: to the microsecond in both exports.
TEST(Export, PreciseTimes) {
    std::string text = "ZZZZ,T0001,10:00:00,31-DEC-2026\n"
                       "ZZZT,T0001,2026-12-31T09:00:00.000250Z,1.05\n"
                       "PROC,Processes x,Runnable\n"
                       "PROC,T0001,3.0\n";
    EXPECT_NE(std::string::npos, exported(text, false).find(" 3 1798707600.00025\n"));
    EXPECT_EQ("zolt_proc runnable=3 1798707600000250000\n", exported(text, true));
}

} // namespace
