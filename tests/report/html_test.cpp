#include <gtest/gtest.h>

#include "report/html.h"
#include "support.h"

namespace {

const report::chart *chart_of(const report::report_data &d, const std::string &id) {
    for (const auto &c : d.charts)
        if (c.id == id) return &c;
    return nullptr;
}

std::vector<std::string> labels(const report::chart &c) {
    std::vector<std::string> l;
    for (const auto &s : c.lines) l.push_back(s.label);
    return l;
}

// The series drawn when the page opens.
std::vector<std::string> shown_labels(const report::chart &c) {
    std::vector<std::string> l;
    for (const auto &s : c.lines)
        if (s.shown) l.push_back(s.label);
    return l;
}

TEST(Report, ChartsOfEveryStatistic) {
    auto rec = report::parse_recording(recording_text("all-lines.zolt"));
    auto d = report::build_report(rec);
    std::vector<std::string> ids;
    for (const auto &c : d.charts) ids.push_back(c.id);
    EXPECT_EQ(
        (std::vector<std::string>{"cpu_all", "cpu_ticks", "lpar", "lpar_pool", "mem", "huge", "vm",
                                  "swap", "runq", "kernel", "disk_read", "disk_write", "dg_busy",
                                  "dg_rw", "net_0", "net_1", "nfs_NFSCLIV3", "jfs", "top"}),
        ids);
    ASSERT_EQ(2u, d.heats.size());
    EXPECT_EQ((std::vector<std::string>{"CPU1", "CPU2"}), d.heats[0].rows);
    // user + system per CPU and snapshot; the disk's busy share out of range is no value
    EXPECT_EQ((std::vector<unsigned char>{15, 55, 2, 40, 98, 2}), d.heats[0].cells);
    EXPECT_EQ((std::vector<unsigned char>{12, 255, 7, 3, 46, 0, 0, 2, 100}), d.heats[1].cells);

    // Disks by summed busy share: sdc 101.5, sdb 48.5, sda 19.
    EXPECT_EQ((std::vector<std::string>{"sdc", "sdb", "sda"}),
              shown_labels(*chart_of(d, "disk_read")));
    // Paging is recorded as the growth over the interval: per second here.
    EXPECT_EQ((std::vector<double>{10, 20, 30}), chart_of(d, "vm")->lines[0].data);
    // The pool's idle ticks over the cpuinfo timebase: 4070401733 * 12 / 60 s / 512000000.
    const auto &pool = chart_of(d, "lpar_pool")->lines[0].data;
    EXPECT_TRUE(std::isnan(pool[0]));
    EXPECT_NEAR(1.5900007, pool[1], 1e-6);
    EXPECT_EQ("Network lo", chart_of(d, "net_0")->title);
    EXPECT_EQ(
        (std::vector<std::string>{"read KB/s", "write KB/s", "packets in/s", "packets out/s"}),
        labels(*chart_of(d, "net_1")));
    // Only the NFS operations that happened.
    EXPECT_EQ((std::vector<std::string>{"getattr", "lookup", "read", "write"}),
              labels(*chart_of(d, "nfs_NFSCLIV3")));

    ASSERT_EQ(2u, d.busiest.size());
    EXPECT_EQ(1234, d.busiest[0].pid);
    EXPECT_DOUBLE_EQ(155.5, d.busiest[0].cpu_sum);
    EXPECT_DOUBLE_EQ(97.5, d.busiest[0].cpu_peak);
    EXPECT_EQ("python3 /srv/app/worker.py --queues=high,low --name \"w1\"",
              d.busiest[0].full_command);
    EXPECT_EQ(2, d.busiest[1].seen);
    EXPECT_EQ((std::vector<double>{55, 97.5, 3}), chart_of(d, "top")->lines[0].data);
}

// The charts of the recordings zolt made: every section of the partition,
// the 300 disks and their groups; what could not be read draws nothing.
TEST(Report, ChartsOfTheRecordingsZoltMade) {
    auto lpar = report::build_report(report::parse_recording(recording_text("lpar.zolt")));
    std::vector<std::string> ids;
    for (const auto &c : lpar.charts) ids.push_back(c.id);
    EXPECT_EQ((std::vector<std::string>{"cpu_all", "lpar", "lpar_pool", "mem", "huge", "vm", "runq",
                                        "kernel", "disk_read", "disk_write", "net_0", "net_1",
                                        "nfs_NFSCLIV3", "nfs_NFSSVRV3", "jfs", "top"}),
              ids);
    // The values the partition's meminfo lacks (-0.0 MB) are no values.
    const auto &mem = *chart_of(lpar, "mem");
    EXPECT_EQ((std::vector<std::string>{"Total", "Used", "Free", "Cached", "Buffers", "Swap free",
                                        "Swap used"}),
              labels(mem));
    EXPECT_DOUBLE_EQ(847.9, mem.lines[2].data[1]);
    EXPECT_NEAR(26.0, mem.lines[6].data[1], 1e-9);
    // pgpgout grew by 713296 over the 5 s.
    EXPECT_NEAR(142659.2, chart_of(lpar, "vm")->lines[1].data[1], 1e-6);
    // A mount over a mount is one line.
    EXPECT_EQ((std::vector<std::string>{"/dev", "/dev/shm", "/"}), labels(*chart_of(lpar, "jfs")));
    EXPECT_EQ((std::vector<std::string>{"27989 sh", "27984 my", "27985 bad"}),
              labels(*chart_of(lpar, "top")));
    ASSERT_EQ(3u, lpar.busiest.size());
    EXPECT_EQ("/usr/bin/python3 /srv/app/my prog.py --queues=high,low --name \"w1\"",
              lpar.busiest[1].full_command);

    // No meminfo on the 256-CPU machine: its MEM lines hold nothing.
    auto smp = report::build_report(report::parse_recording(recording_text("big-smp.zolt")));
    EXPECT_EQ(nullptr, chart_of(smp, "mem"));
    ASSERT_EQ(1u, smp.heats.size());
    EXPECT_EQ(256u, smp.heats[0].rows.size());

    auto disks = report::build_report(report::parse_recording(recording_text("disks300.zolt")));
    ASSERT_EQ(2u, disks.heats.size());
    EXPECT_EQ("disk_heat", disks.heats[1].id);
    EXPECT_EQ(300u, disks.heats[1].rows.size());
    EXPECT_EQ(300u * 3, disks.heats[1].cells.size());
    // The busiest ten are the last ten disks; equal busy sums keep the disks' order.
    EXPECT_EQ((std::vector<std::string>{"sdkl", "sdkm", "sdkn", "sdki", "sdkj", "sdkk", "sdke",
                                        "sdkf", "sdkg", "sdkh"}),
              shown_labels(*chart_of(disks, "disk_read")));
    EXPECT_EQ(300u, chart_of(disks, "disk_read")->lines.size()); // every disk is in the page
    EXPECT_EQ((std::vector<std::string>{"first", "rest", "all"}),
              labels(*chart_of(disks, "dg_busy")));
    EXPECT_EQ(6u, chart_of(disks, "dg_rw")->lines.size());
}

// One chart per resource: the 10 s average and the share of each interval
// stalled, in %; irq has no "some" lines, a total that went back no share.
TEST(Report, PressureCharts) {
    auto d = report::build_report(report::parse_recording(recording_text("psi.zolt")));
    std::vector<std::string> ids;
    for (const auto &c : d.charts)
        if (c.section == "Pressure") ids.push_back(c.id);
    ASSERT_EQ((std::vector<std::string>{"psi_cpu", "psi_memory", "psi_io", "psi_irq"}), ids);
    const auto &cpu = *chart_of(d, "psi_cpu");
    EXPECT_EQ("%", cpu.unit);
    EXPECT_EQ(
        (std::vector<std::string>{"some avg10", "some interval", "full avg10", "full interval"}),
        labels(cpu));
    EXPECT_DOUBLE_EQ(18.46, cpu.lines[0].data[1]);
    EXPECT_TRUE(std::isnan(cpu.lines[1].data[0])); // the first reading has no interval
    EXPECT_DOUBLE_EQ(25, cpu.lines[1].data[1]);    // 250000 us a second
    EXPECT_DOUBLE_EQ(10, cpu.lines[1].data[2]);
    const auto &io = *chart_of(d, "psi_io");
    EXPECT_DOUBLE_EQ(7.5, io.lines[1].data[1]);
    EXPECT_TRUE(std::isnan(io.lines[1].data[2]));
    EXPECT_EQ((std::vector<std::string>{"full avg10", "full interval"}),
              labels(*chart_of(d, "psi_irq")));
}

TEST(Report, PageNeedsNothingFromOutside) {
    auto rec = report::parse_recording(recording_text("all-lines.zolt"));
    std::string html =
        captured([&](FILE *f) { report::write_html(rec, report::build_report(rec), f); });
    EXPECT_NE(std::string::npos, html.find("content=\"default-src 'none';"));
    for (const char *outside : {" src=", "<link", "@import", "url("})
        EXPECT_EQ(std::string::npos, html.find(outside)) << outside;
    EXPECT_NE(std::string::npos, html.find("<tr><th>CPU</th><td>Example CPU @ 2.00GHz</td></tr>"));
    EXPECT_NE(
        std::string::npos,
        html.find("<tr><th>Kernel</th><td>Linux 6.1.0 #1 SMP PREEMPT_DYNAMIC x86_64</td></tr>"));
    EXPECT_NE(std::string::npos,
              html.find("2 lines of no known kind skipped; 1 interrupted sleeps."));
    EXPECT_NE(std::string::npos,
              html.find("<li>T0002: Starting snap command &quot;/usr/local/bin/snap.sh&quot;"));
    size_t scripts = 0; // the library, the data and the chart code, all inline
    for (size_t p = html.find("<script"); p != std::string::npos; p = html.find("<script", p + 1))
        scripts++;
    EXPECT_EQ(3u, scripts);
}

TEST(Report, TextHelpers) {
    EXPECT_EQ("\"a\\\"b\\\\c\\u003c/script\\u003e\\u000a\"",
              report::json_string("a\"b\\c</script>\n"));
    EXPECT_EQ("&lt;b&gt; &amp; &quot;", report::html_escape("<b> & \""));
    struct {
        std::vector<unsigned char> in;
        const char *out;
    } cases[] = {{{}, ""},
                 {{'M'}, "TQ=="},
                 {{'M', 'a'}, "TWE="},
                 {{'M', 'a', 'n'}, "TWFu"},
                 {{255, 0, 100, 7}, "/wBkBw=="}};
    for (const auto &c : cases) EXPECT_EQ(c.out, report::base64(c.in));
    EXPECT_EQ("23", report::short_number(23.0));
    EXPECT_EQ("0.1", report::short_number(0.1));
    EXPECT_EQ("5791204458313377", report::short_number(5791204458313377.0));
    EXPECT_EQ("null", report::short_number(NAN));
}

// The configuration lines keep their written order after sort, past line 999.
TEST(Report, ConfigurationOrderSurvivesSort) {
    auto rec = report::parse_recording(
        sorted_lines("BBBP,999,/proc/stat,\"first\"\nBBBP,1000,/proc/stat,\"second\"\n"));
    ASSERT_EQ(2u, rec.bbbp.size());
    EXPECT_EQ("first", rec.bbbp[0].text);
    EXPECT_EQ("second", rec.bbbp[1].text);
}

} // namespace

namespace {

// At -s 1 a snapshot comes every 1.05 s, and one whole-second gap in ten is
// 2 s: the rates divide by the recorded interval, never by that gap.
TEST(Report, RatesOverTheRecordedInterval) {
    auto rec = report::parse_recording(recording_text("precise.zolt"));
    auto d = report::build_report(rec);
    const auto &vm = *chart_of(d, "vm");
    EXPECT_EQ((std::vector<double>(11, 1000)), vm.lines[0].data); // pgpgin
    for (double v : vm.lines[1].data)
        EXPECT_DOUBLE_EQ(2000000, v); // pgpgout, the tenth 2 s apart in whole seconds
    // The axis in UTC to the microsecond, the zone beside it.
    ASSERT_EQ(11u, d.times.size());
    EXPECT_DOUBLE_EQ(1798707600.5 + 10 * 1.05, d.times[10]);
    EXPECT_TRUE(d.zone_known);
    EXPECT_EQ(3600, d.zone_offset);
    // Without the precise times (and without a recorded interval of 0) the whole seconds stand.
    std::string old;
    std::stringstream in(recording_text("precise.zolt"));
    for (std::string l; std::getline(in, l);)
        if (l.rfind("ZZZT,", 0) != 0) old += l + "\n";
    auto od = report::build_report(report::parse_recording(old));
    EXPECT_DOUBLE_EQ(1050000, chart_of(od, "vm")->lines[1].data[10]);
}

// A snapshot covers the interval it measured: from the end of the one before,
// or from its own time less its recorded interval.
TEST(Report, HeatMapCellsAtTheirTimes) {
    auto d = report::build_report(report::parse_recording(recording_text("heat-times.zolt")));
    EXPECT_EQ((std::vector<double>{1798707600, 1798707601, 1798707610}), d.times);
    EXPECT_EQ((std::vector<double>{1798707599, 1798707600, 1798707601}), d.starts);
    ASSERT_EQ(1u, d.heats.size());
    EXPECT_EQ((std::vector<unsigned char>{10, 255, 90, 0, 0, 0}), d.heats[0].cells);
    std::string html = captured([&](FILE *f) {
        report::write_html(report::parse_recording(recording_text("heat-times.zolt")), d, f);
    });
    EXPECT_NE(std::string::npos,
              html.find("window.ZOLT_REPORT={\"t\":[1798707600,1798707601,1798707610],"
                        "\"starts\":[1798707599,1798707600,1798707601],\"zone\":3600,"));
    EXPECT_NE(
        std::string::npos,
        html.find(
            "<tr><th>Times</th><td data-local=\"UTC+01:00\" data-utc=\"UTC\">UTC+01:00</td></tr>"));
    EXPECT_NE(
        std::string::npos,
        html.find(
            "<tr><th>First and last</th><td data-local=\"2026-12-31 10:00:00 to "
            "2026-12-31 10:00:10\" data-utc=\"2026-12-31 09:00:00 to 2026-12-31 09:00:10\">"));
}

} // namespace

namespace {

// The summary of a recording whose answer is known: 20 snapshots a second
// apart, CPU busy 2..21 but 51 at the 7th, disk sdb 5 but 90 at the 3rd and
// sda never busy, the run queue 0-3 but 30 at the 12th.
TEST(Report, SummaryOfAKnownRun) {
    auto d = report::build_report(report::parse_recording(recording_text("summary.zolt")));
    auto at = [](int second) {
        return static_cast<double>(report::snapshot_time(
            "00:00:" + std::to_string(100 + second).substr(1), "01-JAN-2027"));
    };
    struct want {
        const char *resource, *measure;
        double min, mean, p95, max;
        int max_at;
    };
    const want rows[] = {
        {"CPU", "busy, user + system %", 2, 13.65, 21, 51, 7},
        {"CPU", "wait %", 0, 0, 0, 0, 1},
        {"Disk sdb", "busy %", 5, 9.25, 5, 90, 3},
        {"Run queue", "processes", 0, 3, 3, 30, 12},
    };
    ASSERT_EQ(std::size(rows), d.summary.size());
    for (size_t i = 0; i < d.summary.size(); i++) {
        const auto &r = d.summary[i];
        EXPECT_EQ(rows[i].resource, r.resource);
        EXPECT_EQ(rows[i].measure, r.measure);
        EXPECT_EQ(20u, r.count) << r.resource;
        EXPECT_DOUBLE_EQ(rows[i].min, r.min) << r.resource;
        EXPECT_NEAR(rows[i].mean, r.mean, 1e-9) << r.resource;
        EXPECT_DOUBLE_EQ(rows[i].p95, r.p95) << r.resource;
        EXPECT_DOUBLE_EQ(rows[i].max, r.max) << r.resource;
        EXPECT_DOUBLE_EQ(at(rows[i].max_at), r.max_time) << r.resource;
    }
    std::string worst;
    for (const auto &w : d.worst)
        worst += w.what + " " + report::short_number(w.value) + " " +
                 report::short_number(w.time - at(0)) + "\n";
    EXPECT_EQ("CPU busy % 51 7\nCPU busy % 21 20\nCPU busy % 20 19\n"
              "Disk busy % (sdb) 90 3\nDisk busy % (sdb) 5 1\nDisk busy % (sdb) 5 2\n"
              "Run queue 30 12\nRun queue 3 3\nRun queue 3 7\n",
              worst);
    // The page opens with it.
    std::string page = captured([&](FILE *f) {
        report::write_html(report::parse_recording(recording_text("summary.zolt")), d, f);
    });
    EXPECT_NE(
        std::string::npos,
        page.find(
            "<tr><td>CPU</td><td>busy, user + system %</td><td>2.0</td><td>13.7</td><td>21.0</td>"
            "<td>51.0</td><td>2027-01-01 00:00:07</td></tr>\n"));
    EXPECT_LT(page.find("id=\"summary\""), page.find("id=\"charts\""));
}

// A recording of zolt -Z has tick lines only: the CPU rows come from them.
// Of the 4000 ticks of T0002 904 user, 65 system, 1 irq and 5 softirq, 5
// wait; T0001 and T0003 have no tick, so no figure.
TEST(Report, SummaryOfTickCounts) {
    auto d = report::build_report(report::parse_recording(recording_text("ticks.zolt")));
    double t2 = static_cast<double>(report::snapshot_time("14:05:06", "05-MAR-2008"));
    std::string got;
    for (const auto &r : d.summary)
        got += r.resource + " | " + r.measure + " | " + std::to_string(r.count) + " | " +
               report::short_number(r.min) + " " + report::short_number(r.mean) + " " +
               report::short_number(r.p95) + " " + report::short_number(r.max) + " | " +
               (r.max_time == t2 ? "T0002" : report::short_number(r.max_time)) + "\n";
    for (const auto &w : d.worst)
        got += w.what + " " + report::short_number(w.value) + " " +
               (w.time == t2 ? "T0002" : report::short_number(w.time)) + "\n";
    EXPECT_EQ("CPU | busy, user + nice + system + irq + softirq % | 1 | 24.375 24.375 24.375 "
              "24.375 | T0002\n"
              "CPU | wait % | 1 | 0.125 0.125 0.125 0.125 | T0002\n"
              "Run queue | processes | 3 | 1 2.3333333333333335 3 3 | T0002\n"
              "CPU busy % 24.375 T0002\n"
              "Run queue 3 T0002\nRun queue 3 " +
                  report::short_number(t2 + 5) + "\nRun queue 1 " + report::short_number(t2 - 5) +
                  "\n",
              got);
}

// The 95th percentile by nearest rank, and no value left out of nothing.
TEST(Report, SummaryFigures) {
    std::vector<double> v;
    for (int i = 1; i <= 100; i++) v.push_back(i);
    v.push_back(NAN);
    auto r = report::summarize("x", "y", v, {});
    EXPECT_EQ(95, r.p95);
    EXPECT_EQ(100u, r.count);
    EXPECT_EQ(50.5, r.mean);
    EXPECT_EQ(95, report::summarize("x", "y", {95}, {}).p95);
    EXPECT_EQ(0u, report::summarize("x", "y", {NAN}, {}).count);
}

} // namespace

namespace {

// A recording whose answers are known: tick counts with irq and steal, disk
// sdb idle throughout, interface eth1 down, NFS recorded but all zero.
TEST(Report, PickedAndFoldedAndNothingHidden) {
    auto d = report::build_report(report::parse_recording(recording_text("pick.zolt")));
    std::string ids;
    for (const auto &c : d.charts) ids += c.id + (c.shown ? " " : "(folded) ");
    EXPECT_EQ(
        "cpu_ticks mem vm swap runq kernel disk_read disk_write net_0 net_1 net_2(folded) top ",
        ids);
    std::string picks;
    for (const auto &p : d.pickers) {
        picks += p.section + ":";
        for (const auto &e : p.entries)
            picks += " " + e.name + (e.moved ? "" : " still") + (e.shown ? " shown" : "");
        picks += "\n";
    }
    EXPECT_EQ("Disks: sda shown sdb still sdc shown\nNetwork: lo shown eth0 shown eth1 still\n",
              picks);
    // Every disk stays in the page, the idle one not drawn.
    const auto &rd = *chart_of(d, "disk_read");
    EXPECT_EQ((std::vector<std::string>{"sda", "sdc", "sdb"}), labels(rd));
    EXPECT_EQ((std::vector<std::string>{"sda", "sdc"}), shown_labels(rd));
    ASSERT_EQ(1u, d.notes.size());
    EXPECT_EQ("NFS", d.notes[0].section);
    EXPECT_EQ("NFS client v3 operations: recorded, every value 0 throughout the run.",
              d.notes[0].text);

    // Shares of each snapshot's ticks: 2000 a snapshot, steal 100, 200, 300, 400.
    const auto &cpu = *chart_of(d, "cpu_ticks");
    EXPECT_EQ(
        (std::vector<std::string>{"user%", "nice%", "sys%", "irq%", "softirq%", "steal%", "wait%"}),
        labels(cpu));
    EXPECT_EQ((std::vector<double>{40, 40, 40, 40}), cpu.lines[0].data);
    EXPECT_EQ((std::vector<double>{5, 5, 5, 5}), cpu.lines[3].data);
    EXPECT_EQ((std::vector<double>{5, 10, 15, 20}), cpu.lines[5].data);
    ASSERT_EQ(2u, d.heats.size());
    EXPECT_EQ((std::vector<unsigned char>{70, 70, 70, 70, 50, 50, 50, 50}), d.heats[0].cells);

    // Memory with its total and used: 8000 - (1100 .. 1400) - 3000 - 500.
    const auto &mem = *chart_of(d, "mem");
    EXPECT_EQ((std::vector<double>{8000, 8000, 8000, 8000}), mem.lines[0].data);
    EXPECT_EQ((std::vector<double>{3400, 3300, 3200, 3100}), mem.lines[1].data);
    // KB paged and pages swapped apart, the run queue apart from the forks.
    EXPECT_EQ((std::vector<double>{10000, 20000, 30000, 40000}), chart_of(d, "vm")->lines[0].data);
    EXPECT_EQ((std::vector<double>{2, 4, 6, 8}), chart_of(d, "swap")->lines[1].data);
    EXPECT_EQ((std::vector<std::string>{"Run queue"}), labels(*chart_of(d, "runq")));
    EXPECT_EQ((std::vector<std::string>{"Forks/s", "Context switches/s"}),
              labels(*chart_of(d, "kernel")));
}

} // namespace
