#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/kernel_file.h"
#include "network/net_support.h"
#include "record/record.h"

namespace {

std::string fields(const net_stat &n) {
    char t[400];
    snprintf(t, sizeof(t), "%s %llu %llu %llu %llu %llu %llu | %llu %llu %llu %llu %llu %llu %llu",
             if_name(n), n.if_ibytes, n.if_ipackets, n.if_ierrs, n.if_idrop, n.if_ififo,
             n.if_iframe, n.if_obytes, n.if_opackets, n.if_oerrs, n.if_odrop, n.if_ofifo,
             n.if_ocolls, n.if_ocarrier);
    return t;
}

TEST(NetDevLine, EachColumnToItsField) {
    struct {
        const char *line, *fields;
    } const cases[] = {
        {"    lo:    3667      37    0    0    0     0          0         0     3667      37    0"
         "    0    0     0       0          0",
         "lo 3667 37 0 0 0 0 | 3667 37 0 0 0 0 0"},
        // No blank after the colon, as the kernel prints a wide counter.
        {"  eth0:282244932    8813    1    2    3     4          5         6   312623    4070    7"
         "    8    9    10       11          12",
         "eth0 282244932 8813 1 2 3 4 | 312623 4070 7 8 9 10 11"},
        // Counters past 32 bits.
        {"wlan0: 18446744073709551615 4294967296 0 0 0 0 0 0 5000000000 1 0 0 0 0 0 0",
         "wlan0 18446744073709551615 4294967296 0 0 0 0 | 5000000000 1 0 0 0 0 0"},
        // Error counters past 32 bits too.
        {"eth1: 1 2 5000000000 4294967296 3 4 0 0 5 6 6000000000 7 8 9 7000000000 0",
         "eth1 1 2 5000000000 4294967296 3 4 | 5 6 6000000000 7 8 9 7000000000"},
    };
    for (auto &c : cases) {
        net_stat n{};
        std::vector<char> line(c.line, c.line + strlen(c.line) + 1);
        EXPECT_EQ(net_dev_line(line.data(), &n), 16) << c.line;
        EXPECT_EQ(fields(n), c.fields);
    }
}

// The first call fills n with 1 to 15, so whatever the cut line does not reach is still
// recognisable. The cut line yields the name, 500 and 6, hence 3; errors onward keep 3, 4, 5, 6
// and 9 to 15. The numbers 7 and 8 are receive columns that fields() does not print.
TEST(NetDevLine, AShortLineIsReportedAndKeepsTheRest) {
    net_stat n{};
    char whole[] = "eth1: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16";
    net_dev_line(whole, &n);
    char cut[] = "  eth1:   500  6";
    testing::internal::CaptureStderr();
    EXPECT_EQ(net_dev_line(cut, &n), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sscanf wanted 16 returned = 3 line=eth1 500 6\n");
    EXPECT_EQ(fields(n), "eth1 500 6 3 4 5 6 | 9 10 11 12 13 14 15");
}

TEST(NetDevLine, ALongNameIsCutAtItsBuffer) {
    net_stat n{};
    std::string line = std::string(300, 'x') + ": 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
    // The line holds fifteen numbers after its name. Anything reported on stderr is captured and
    // dropped, because only the length of the stored name matters here.
    testing::internal::CaptureStderr();
    net_dev_line(line.data(), &n);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(strlen(if_name(n)), sizeof(n.if_name) - 1);
}

// Whatever the line, the fields and the count are those of sscanf with the
// format the reader had: signs, numbers past 64 bits, letters, short lines,
// a name at the width of its buffer and past it.
TEST(NetDevLine, AsSscanfConvertsIt) {
    const std::string wide(sizeof(net_stat::if_name) - 1, 'w');
    const std::string lines[] = {
        "lo 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
        "eth0 +5 -1 18446744073709551616 99999999999999999999999 0x10 7 8 9 10 11 12 13 14 15 16",
        "eth0 1 2 x 4",
        "eth0",
        "",
        "   ",
        "eth0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
        wide + " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
        wide + "x 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
        "a\tb 1\n2 3",
        "eth0 -0 -18446744073709551615 -18446744073709551616 00000000000000000000001 1",
    };
    char format[128];
    snprintf(format, sizeof(format), "%%%zus%s", sizeof(net_stat::if_name) - 1,
             std::string(15, 'X').c_str());
    std::string f = format;
    for (size_t at = f.find('X'); at != std::string::npos; at = f.find('X'))
        f.replace(at, 1, " %llu");
    for (const std::string &l : lines) {
        net_stat want{}, got{};
        unsigned long long skip[2];
        // The name's width depends on the word size, so the format is made here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        int wanted = sscanf(l.c_str(), f.c_str(), if_name(want), &want.if_ibytes, &want.if_ipackets,
                            &want.if_ierrs, &want.if_idrop, &want.if_ififo, &want.if_iframe,
                            &skip[0], &skip[1], &want.if_obytes, &want.if_opackets, &want.if_oerrs,
                            &want.if_odrop, &want.if_ofifo, &want.if_ocolls, &want.if_ocarrier);
#pragma GCC diagnostic pop
        std::vector<char> line(l.begin(), l.end());
        line.push_back(0);
        testing::internal::CaptureStderr();
        int n = net_dev_line(line.data(), &got);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(n, wanted) << l;
        EXPECT_EQ(fields(got), fields(want)) << l;
    }
}

TEST(NetDevParse, TheFixtureOfThisMachine) {
    net_stat t[32] = {};
    // Starting at -1 shows that the parser itself sets the count to 0 when every interface fitted.
    int unread = -1;
    EXPECT_EQ(net_dev_parse(fixture("modern/net_dev.1").c_str(), t, &unread), 4);
    EXPECT_EQ(unread, 0);
    EXPECT_EQ(fields(t[0]), "lo 3667 37 0 0 0 0 | 3667 37 0 0 0 0 0");
    EXPECT_STREQ(if_name(t[1]), "ifb0");
    EXPECT_STREQ(if_name(t[2]), "ifb1");
    EXPECT_EQ(fields(t[3]), "eth0 282244932 8813 0 0 0 0 | 312623 4070 0 0 0 0 0");
}

TEST(NetDevParse, HeadingsOnlyOrLessGiveNoInterface) {
    net_stat t[32] = {};
    int unread = -1;
    // Two heading lines, one heading line and no text at all: the parser skips headings without
    // needing both of them to be there.
    for (std::string text : {net_dev(""), std::string("Inter-|\n"), std::string("")}) {
        EXPECT_EQ(net_dev_parse(text.c_str(), t, &unread), 0) << text;
        EXPECT_EQ(unread, 0);
    }
}

TEST(NetDevParse, ThirtyTwoAreReadAndTheRestCounted) {
    std::string lines;
    for (int i = 0; i < 34; i++) lines += if_line(("veth" + std::to_string(i)).c_str(), 1, 1, 1, 1);
    net_stat t[33] = {};
    int unread = 0;
    EXPECT_EQ(net_dev_parse(net_dev(lines).c_str(), t, &unread), 32);
    EXPECT_EQ(unread, 2);
    EXPECT_STREQ(if_name(t[31]), "veth31");
    EXPECT_STREQ(if_name(t[32]), ""); // nothing written past the table
}

TEST(NetDevParse, ABlankOrNamelessLineIsNoInterface) {
    // The table holds the names of an older reading, as p does after a swap.
    net_stat t[32] = {};
    for (int i = 0; i < 32; i++) snprintf(if_name(t[i]), sizeof(t[i].if_name), "old%d", i);
    std::string lines = if_line("eth0", 1, 2, 3, 4) + "\n" + "   \n" + "\t\n" +
                        "  : 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n" +
                        if_line("eth1", 5, 6, 7, 8);
    int unread = -1;
    testing::internal::CaptureStderr();
    int n = net_dev_parse(net_dev(lines).c_str(), t, &unread);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::string names;
    for (int i = 0; i < n; i++) names += std::string(if_name(t[i])) + " ";
    EXPECT_EQ(names, "eth0 eth1 ");
    EXPECT_EQ(unread, 0);
}

// Arguments go in pairs, received bytes and packets, then sent bytes and packets. The other
// counters are zero from the braces.
net_stat counters(unsigned long long ib, unsigned long long ip, unsigned long long ob,
                  unsigned long long op) {
    net_stat n{};
    n.if_ibytes = ib, n.if_ipackets = ip, n.if_obytes = ob, n.if_opackets = op;
    return n;
}

// Comparing rounded text avoids exact comparison of floating point results. The casts hand %f the
// double it expects.
std::string figures_text(const net_figures &f) {
    char t[200];
    snprintf(t, sizeof(t), "%.3f %.3f %.1f %.1f %.1f %.1f", f.read, f.write, double(f.packin),
             double(f.packout), double(f.insize), double(f.outsize));
    return t;
}

TEST(NetFigures, RatesSizesAndCountersThatWentBack) {
    struct {
        net_stat now, before;
        double elapsed;
        const char *figures;
    } const cases[] = {
        {counters(30480, 30, 15240, 15), counters(10000, 10, 5000, 5), 2.0,
         "10.000 5.000 10.0 5.0 1024.0 1024.0"},
        // Received bytes went back (a reset): no rate, and no size made of it.
        {counters(100, 30, 15240, 15), counters(10000, 10, 5000, 5), 2.0,
         "0.000 5.000 10.0 5.0 0.0 1024.0"},
        // Idle: sizes are 0, not 0/0.
        {counters(7, 7, 7, 7), counters(7, 7, 7, 7), 2.0, "0.000 0.000 0.0 0.0 0.0 0.0"},
        // Bytes without packets (a driver that counts only bytes).
        {counters(2048, 3, 0, 0), counters(0, 3, 0, 0), 1.0, "2.000 0.000 0.0 0.0 0.0 0.0"},
        // Past 32 bits.
        {counters(4294967296ULL + 1024, 5, 0, 0), counters(4294967296ULL, 4, 0, 0), 1.0,
         "1.000 0.000 1.0 0.0 1024.0 0.0"},
        // Across the wrap at 2^32 of a 32-bit kernel's counters (and one
        // crossing 2^32 upwards): what they counted, not a reset.
        {counters(1000, 200, 4294968220ULL, 30),
         counters(4294966296ULL, 4294967000ULL, 4294967196ULL, 10), 1.0,
         "1.953 1.000 496.0 20.0 4.0 51.2"},
        // No time between the readings.
        {counters(30480, 30, 15240, 15), counters(10000, 10, 5000, 5), 0.0,
         "0.000 0.000 0.0 0.0 0.0 0.0"},
    };
    for (auto &c : cases)
        EXPECT_EQ(figures_text(net_figures_of(c.now, &c.before, c.elapsed)), c.figures);
    EXPECT_EQ(figures_text(net_figures_of(cases[0].now, nullptr, 2.0)),
              "0.000 0.000 0.0 0.0 0.0 0.0");
}

class Net : public NetMachine {
  protected:
    // Start-up reads lo and eth0; pass 1 sees 2 s of traffic on both.
    void two_interfaces() {
        start(net_dev(if_line("lo", 1000, 10, 1000, 10) + if_line("eth0", 100000, 100, 50000, 50)));
        write("/proc/net/dev",
              net_dev(if_line("lo", 5096, 14, 5096, 14) + if_line("eth0", 120480, 120, 60240, 60)));
    }
    std::string record_pass() {
        record_capture rec;
        section_pass(section_named("network"), ps);
        return rec.text();
    }
    std::string headers() {
        record_capture rec;
        net_header();
        netpacket_header();
        return rec.text();
    }
};

TEST_F(Net, RecordsReceiveColumnsThenTransmitColumnsUnderTheirHeader) {
    start(
        net_dev(if_line("a", 0, 0, 0, 0) + if_line("bb", 0, 0, 0, 0) + if_line("ccc", 0, 0, 0, 0)));
    EXPECT_EQ(headers(),
              "NET,Network I/O alpha,a -read-KB/s,bb-read-KB/s,ccc-read-KB/s,a -write-KB/s,"
              "bb-write-KB/s,ccc-write-KB/s,\n"
              "NETPACKET,Network Packets alpha,a -read/s,bb-read/s,ccc-read/s,a -write/s,"
              "bb-write/s,ccc-write/s,");
    write("/proc/net/dev",
          net_dev(if_line("a", 1024, 1, 2048, 2) + if_line("bb", 3072, 3, 4096, 4) +
                  if_line("ccc", 5120, 5, 6144, 6)));
    ps.elapsed = 1.0;
    EXPECT_EQ(record_pass(), "NET,T0001,1.0,3.0,5.0,2.0,4.0,6.0,\n"
                             "NETPACKET,T0001,1.0,3.0,5.0,2.0,4.0,6.0,\n");
    next_pass();
    cfg.show_rrd = 1;
    write("/proc/net/dev",
          net_dev(if_line("a", 2048, 2, 2048, 2) + if_line("bb", 3072, 3, 4096, 4) +
                  if_line("ccc", 5120, 5, 6144, 6)));
    EXPECT_EQ(record_pass(), "rrdtool update net.rrd 1204725900:1.0:0.0:0.0:0.0:0.0:0.0\n"
                             "rrdtool update netpacket.rrd 1204725900:1.0:0.0:0.0:0.0:0.0:0.0\n");
}

TEST_F(Net, NoInterfaceLeavesTagsOnly) {
    start(net_dev(""));
    EXPECT_EQ(headers(), "NET,Network I/O alpha,\nNETPACKET,Network Packets alpha,");
    EXPECT_EQ(record_pass(), "NET,T0001,\nNETPACKET,T0001,\n");
    cfg.cursed = 1;
    section_pass(section_named("network"), ps);
    EXPECT_EQ(ps.x, 3);
}

// The pass in which veth0 joins lo and eth0: it is named once and gets two
// new last columns, announced by the headers written again, with no rate
// before its second reading.
const std::string veth0_arrives =
    "ERROR,T0002, interface veth0 appeared after the header line: recorded in new last "
    "columns\n"
    "NET,Network I/O alpha,lo-read-KB/s,eth0-read-KB/s,lo-write-KB/s,eth0-write-KB/s,"
    "veth0-read-KB/s,veth0-write-KB/s,\n"
    "NETPACKET,Network Packets alpha,lo-read/s,eth0-read/s,lo-write/s,eth0-write/s,"
    "veth0-read/s,veth0-write/s,\n"
    "NET,T0002,1.0,2.0,1.0,0.0,,,\nNETPACKET,T0002,1.0,2.0,1.0,0.0,,,\n";

TEST_F(Net, AnInterfaceThatAppearsFirstLeavesTheOthersTheirRatesAndPeaks) {
    two_interfaces();
    EXPECT_EQ(headers().substr(0, 74),
              "NET,Network I/O alpha,lo-read-KB/s,eth0-read-KB/s,lo-write-KB/s,eth0-write");
    EXPECT_EQ(record_pass(), "NET,T0001,2.0,10.0,2.0,5.0,\nNETPACKET,T0001,2.0,10.0,2.0,5.0,\n");
    next_pass();
    write("/proc/net/dev",
          net_dev(if_line("veth0", 9000000, 9000, 8000000, 8000) +
                  if_line("lo", 7144, 16, 7144, 16) + if_line("eth0", 124576, 124, 60240, 60)));
    // The new interface is named once and gets two new last columns, announced
    // by the headers written again; it has no rate before its second reading.
    EXPECT_EQ(record_pass(), veth0_arrives);
    EXPECT_EQ(std::vector<int>(net_prev, net_prev + 3), (std::vector<int>{-1, 0, 1}));
    EXPECT_EQ(std::vector<double>(net_read_peak, net_read_peak + 3),
              (std::vector<double>{0.0, 2.0, 10.0}));
    EXPECT_EQ(std::vector<double>(net_write_peak, net_write_peak + 3),
              (std::vector<double>{0.0, 2.0, 5.0}));

    // lo goes away: eth0 moves up and keeps its peaks; lo is named once and
    // its columns are empty while it is away.
    next_pass();
    write("/proc/net/dev", net_dev(if_line("veth0", 9002048, 9002, 8000000, 8000) +
                                   if_line("eth0", 126624, 126, 60240, 60)));
    EXPECT_EQ(record_pass(), "ERROR,T0003, interface lo has gone: no values while it is away\n"
                             "NET,T0003,,1.0,,0.0,1.0,0.0,\nNETPACKET,T0003,,1.0,,0.0,1.0,0.0,\n");
    next_pass();
    write("/proc/net/dev", net_dev(if_line("veth0", 9002048, 9002, 8000000, 8000) +
                                   if_line("eth0", 126624, 126, 60240, 60)));
    EXPECT_EQ(record_pass(), "NET,T0004,,0.0,,0.0,0.0,0.0,\nNETPACKET,T0004,,0.0,,0.0,0.0,0.0,\n");
    EXPECT_EQ(std::vector<double>(net_read_peak, net_read_peak + 3),
              (std::vector<double>{1.0, 10.0, 0.0}));
}

// The figures hold the pass; the writers only format them: written twice,
// the same lines come out, and the peaks and columns stay as the figures
// left them.
TEST_F(Net, WritersChangeNothingTheFiguresHold) {
    two_interfaces();
    headers();
    const section &net = section_named("network");
    net.read(ps);
    net.compute(ps);
    EXPECT_EQ(net_read_peak[1], 10.0);
    next_pass();
    write("/proc/net/dev",
          net_dev(if_line("veth0", 9000000, 9000, 8000000, 8000) +
                  if_line("lo", 7144, 16, 7144, 16) + if_line("eth0", 124576, 124, 60240, 60)));
    net.read(ps);
    net.compute(ps);
    const std::string lines = veth0_arrives;
    for (int time = 0; time < 2; time++) {
        record_capture rec;
        net.record(ps);
        EXPECT_EQ(rec.text(), lines) << "written " << time + 1 << " times";
    }
    cfg.cursed = 1;
    net.panel(ps);
    EXPECT_EQ(net_columns, 3);
    EXPECT_EQ(std::vector<double>(net_read_peak, net_read_peak + 3),
              (std::vector<double>{0.0, 2.0, 10.0}));
}

TEST_F(Net, APanelRowPerInterfaceWithItsPeaks) {
    two_interfaces();
    cfg.cursed = 1;
    section_pass(section_named("network"), ps);
    EXPECT_EQ(rows_text(padnet, 0, 4),
              (std::vector<std::string>{
                  " Network I/O " + std::string(85, '-'),
                  "I/F Name Recv=KB/s Trans=KB/s packin packout insize outsize Peak->Recv Trans",
                  "    lo     2.0     2.0       2.0      2.0  1024.0 1024.0        2.0     2.0",
                  "  eth0    10.0     5.0      10.0      5.0  1024.0 1024.0       10.0     5.0",
              }));
    EXPECT_EQ(ps.x, 5);

    // The next pass: lo idle, eth0 slower; the peaks stay.
    next_pass();
    ps.x = 1;
    section_pass(section_named("network"), ps);
    EXPECT_EQ(rows_text(padnet, 2, 3),
              (std::vector<std::string>{
                  "    lo     0.0     0.0       0.0      0.0     0.0    0.0        2.0     2.0",
                  "  eth0     0.0     0.0       0.0      0.0     0.0    0.0       10.0     5.0",
                  "",
              }));
}

TEST_F(Net, ThePanelSaysHowManyInterfacesAreNotShown) {
    std::string lines;
    for (int i = 0; i < 35; i++) lines += if_line(("veth" + std::to_string(i)).c_str(), 0, 0, 0, 0);
    start(net_dev(lines));
    cfg.cursed = 1;
    section_pass(section_named("network"), ps);
    EXPECT_EQ(row_text(padnet, 33),
              "veth31     0.0     0.0       0.0      0.0     0.0    0.0        0.0     0.0");
    EXPECT_EQ(row_text(padnet, 34), "3 more interfaces not shown: only the first 32 are read");
    EXPECT_EQ(ps.x, 1 + 35);
}

TEST_F(Net, AMissingFileEmptiesThePassAndTheNextReadingIsABaseline) {
    two_interfaces();
    headers();
    record_pass();
    next_pass();
    remove_file("/proc/net/dev");
    EXPECT_EQ(record_pass(), "NET,T0002,,,,,\nNETPACKET,T0002,,,,,\n");
    EXPECT_EQ(networks, 0);
    EXPECT_TRUE(kernel_failures_take().empty()); // an absent file is no news

    // Back after a gap: its growth covers more than one interval, so no rate.
    next_pass();
    write("/proc/net/dev",
          net_dev(if_line("lo", 9192, 18, 9192, 18) + if_line("eth0", 140960, 140, 70480, 70)));
    EXPECT_EQ(record_pass(), "NET,T0003,,,,,\nNETPACKET,T0003,,,,,\n");
    next_pass();
    write("/proc/net/dev",
          net_dev(if_line("lo", 11240, 20, 9192, 18) + if_line("eth0", 140960, 140, 70480, 70)));
    EXPECT_EQ(record_pass(), "NET,T0004,1.0,0.0,0.0,0.0,\nNETPACKET,T0004,1.0,0.0,0.0,0.0,\n");
    // The peaks outlived the gap, each with its interface.
    EXPECT_EQ(net_read_peak[1], 10.0);
}

TEST_F(Net, TheFileIsKeptOpenAndRewound) {
    // With reread at 0 the file is opened once and rewound for each reading, unlike in the other
    // tests.
    reread = 0;
    two_interfaces(); // rewritten in place: the open file shows the new text
    record_pass();
    EXPECT_EQ(p->ifnets[1].if_ibytes, 120480u);
    next_pass();
    // Removing and writing again makes a new file under the old name. The open stream still
    // belongs to the removed one, which stays readable until it is closed.
    remove_file("/proc/net/dev");
    write("/proc/net/dev", net_dev(if_line("lo", 1, 1, 1, 1)));
    record_pass();
    // Still the file opened first, whose last text it rereads.
    EXPECT_EQ(networks, 2);
    EXPECT_EQ(p->ifnets[1].if_ibytes, 120480u);
}

TEST_F(Net, TheErrorPanelCountsDown) {
    cfg.cursed = 1;
    start(net_dev(if_line("lo", 0, 0, 0, 0) + if_line("eth0", 0, 0, 0, 0)));
    struct step {
        unsigned long rerrs, terrs, colls;
        int shown_rows, left;
    };
    // The key turned the section on (3); errors keep it on; after they are
    // gone it stays two more passes.
    const step steps[] = {{0, 0, 0, 4, 2}, {0, 0, 0, 4, 1}, {0, 0, 0, 4, 0}, {0, 0, 0, 0, 0},
                          {5, 0, 0, 4, 2}, {0, 2, 0, 4, 2}, {0, 0, 1, 4, 2}, {0, 0, 0, 4, 1},
                          {0, 0, 0, 4, 0}, {0, 0, 0, 0, 0}};
    cfg.show_neterror = 3;
    int pass = 0;
    for (const step &s : steps) {
        write("/proc/net/dev", net_dev(if_line("lo", 0, 0, 0, 0) +
                                       if_line("eth0", 0, 0, 0, 0, s.rerrs, s.terrs, s.colls)));
        proc_net();
        ps.x = 1;
        section_pass(section_named("network errors"), ps);
        EXPECT_EQ(ps.x - 1, s.shown_rows) << "pass " << pass;
        EXPECT_EQ(cfg.show_neterror, s.left) << "pass " << pass;
        next_pass();
        pass++;
    }
}

TEST_F(Net, TheErrorPanelShowsTheCumulativeCounters) {
    cfg.cursed = 1;
    start(net_dev("  eth0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"));
    section_pass(section_named("network errors"), ps);
    EXPECT_EQ(rows_text(padneterr, 0, 3),
              (std::vector<std::string>{
                  " Network Error Counters " + std::string(74, '-'),
                  "I/F Name iErrors iDrop iOverrun iFrame oErrors   oDrop oOverrun oCarrier oColls",
                  "  eth0       3       4       5       6      11      12      13      15      14",
              }));
    EXPECT_EQ(cfg.show_neterror, 2);

    // No interface read: title and heading while the count lasts.
    write("/proc/net/dev", net_dev(""));
    proc_net();
    ps.x = 1;
    section_pass(section_named("network errors"), ps);
    EXPECT_EQ(ps.x, 3);
    EXPECT_EQ(cfg.show_neterror, 1);
}

} // namespace
