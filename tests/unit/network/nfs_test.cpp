#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/kernel_file.h"
#include "network/net_support.h"
#include "record/record.h"

namespace {

std::vector<long long> values(const long long *v, int n) {
    return std::vector<long long>(v, v + n);
}

// The lines of a file as the cache splits them.
struct cached {
    std::vector<char> buf;
    std::vector<char *> line;
    int lines;
    explicit cached(const std::string &text) : buf(text.begin(), text.end()) {
        buf.push_back(0);
        lines = split_lines(buf.data(), text.size(), line);
    }
    int find(const char *label, long long *v, int capacity) {
        return nfs_find_line(line.data(), lines, label, v, capacity);
    }
};

TEST(NfsCounters, AfterTheLabelAndCountUpToTheCapacity) {
    long long v[22] = {};
    EXPECT_EQ(nfs_counters("proc2 18 2 69 0 0 4410 0 0 0 0 0 0 0 0 0 0 0 99 2", v, 18), 18);
    EXPECT_EQ(values(v, 18),
              (std::vector<long long>{2, 69, 0, 0, 4410, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 2}));
    // A longer line: later numbers are not kept.
    long long w[19] = {};
    w[18] = -7;
    EXPECT_EQ(nfs_counters("proc2 20 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", w, 18),
              18);
    EXPECT_EQ(w[17], 18);
    EXPECT_EQ(w[18], -7);
    // A shorter one fills what it has.
    long long s[3] = {5, 5, 5};
    EXPECT_EQ(nfs_counters("proc3 22 8", s, 3), 1);
    EXPECT_EQ(values(s, 3), (std::vector<long long>{8, 5, 5}));
}

TEST(NfsFindLine, TheDocumentedLayoutGivesTheCountersOfItsFixedLines) {
    nfs_stat n{};
    cached client(fixture("nfs/nfs.1")), server(fixture("nfs/nfsd.1"));
    EXPECT_EQ(client.find("proc2", n.v2c, 18), 18);
    EXPECT_EQ(client.find("proc3", n.v3c, 22), 22);
    EXPECT_EQ(server.find("proc2", n.v2s, 18), 18);
    EXPECT_EQ(server.find("proc3", n.v3s, 22), 22);
    // The values of lines 2 and 3, and 7 and 8, from their ninth character on.
    for (auto [file, line, v, c] :
         {std::tuple{&client, 2, n.v2c, 18}, std::tuple{&client, 3, n.v3c, 22},
          std::tuple{&server, 7, n.v2s, 18}, std::tuple{&server, 8, n.v3s, 22}}) {
        std::vector<long long> fixed;
        for (const char *s = file->line[line] + 8; *s; s++)
            if (*s == ' ') fixed.push_back(atol(s + 1));
        fixed.resize(static_cast<size_t>(c));
        EXPECT_EQ(values(v, c), fixed) << file->line[line];
    }
    EXPECT_EQ(values(n.v3s, 22),
              (std::vector<long long>{2, 112, 0, 2719, 111, 0,  0,   0, 0, 0, 0,
                                      0, 0,   0, 0,    0,   27, 216, 0, 2, 1, 0}));
}

TEST(NfsFindLine, ACurrentKernelWithoutVersionTwo) {
    nfs_stat n{};
    std::fill(n.v2s, n.v2s + 18, -3);
    std::fill(n.v2c, n.v2c + 18, -3);
    cached server(fixture("nfs/nfsd-current")), client(fixture("nfs/nfs-current"));
    EXPECT_EQ(server.find("proc2", n.v2s, 18), -1);
    EXPECT_EQ(server.find("proc3", n.v3s, 22), 22);
    EXPECT_EQ(client.find("proc2", n.v2c, 18), -1);
    EXPECT_EQ(client.find("proc3", n.v3c, 22), 22);
    EXPECT_EQ(values(n.v2s, 18), std::vector<long long>(18, -3));
    EXPECT_EQ(values(n.v2c, 18), std::vector<long long>(18, -3));
    EXPECT_EQ(values(n.v3s, 22),
              (std::vector<long long>{4, 20310, 12, 6233, 5310, 0, 410, 320, 8, 1, 0,
                                      0, 3,     1,  0,    0,    0, 55,  4,   2, 2, 320}));
    EXPECT_EQ(n.v3c[1], 81220);
    EXPECT_EQ(n.v3c[21], 1880);
    // The busy server of an older kernel, whose version 2 line is all zeros.
    cached large(fixture("nfs/nfsd-large"));
    EXPECT_EQ(large.find("proc3", n.v3s, 22), 22);
    EXPECT_EQ(n.v3s[7], 21668847); // write
    // "proc22" is no "proc2" line.
    cached odd("proc22 1 2 3\n");
    EXPECT_EQ(odd.find("proc2", n.v2s, 18), -1);
}

TEST(NfsRate, SignedGrowthPerSecond) {
    EXPECT_EQ(nfs_rate(110, 100, 2.0), 5.0);
    EXPECT_EQ(nfs_rate(100, 110, 2.0), -5.0);
    EXPECT_EQ(nfs_rate(100, 110, 0.0), 0.0);
    // A 32-bit kernel counter read past the range of long wraps, and the
    // growth over the wrap is still right.
    EXPECT_EQ(nfs_rate(5, 0xfffffffb, 1.0), 10.0);
    // Past 32 bits, and a reset (less than half the range back) still negative.
    EXPECT_EQ(nfs_rate(5000000010LL, 5000000000LL, 2.0), 5.0);
    EXPECT_EQ(nfs_rate(1000, 1000 + 1073741824LL, 1.0), -1073741824.0);
    long long v[2] = {};
    EXPECT_EQ(nfs_counters("proc3 22 5000000000 4294967296", v, 2), 2);
    EXPECT_EQ(values(v, 2), (std::vector<long long>{5000000000LL, 4294967296LL}));
}

// A client and a server file holding version 2 and version 3 counters.
std::string client_file(long getattr2, long read3) {
    // The varied values stand at place 1 of the 18 version 2 counters, getattr, and at place 6 of
    // the 22 version 3 counters, read.
    return "net 0 0 0 0\nrpc 10 0 10\nproc2 18 0 " + std::to_string(getattr2) +
           " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nproc3 22 0 0 0 0 0 0 " + std::to_string(read3) +
           " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
}
std::string server_file(long write3) {
    // There is no proc2 line, as on a current kernel. The varied value is at place 7, write.
    return "rc 0 0 0\nfh 0 0 0 0 0\nio 0 0\nth 8 0 0.000\nra 0\nnet 1 0 1 0\nrpc 1 0 0 0 0\n"
           "proc3 22 0 0 0 0 0 0 0 " +
           std::to_string(write3) + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
}

class Nfs : public NetMachine {
  protected:
    void files(const std::string &client, const std::string &server) {
        write("/proc/net/rpc/nfs", client);
        write("/proc/net/rpc/nfsd", server);
    }
    std::string record_pass() {
        record_capture rec;
        section_pass(section_named("NFS"), ps);
        return rec.text();
    }
    std::vector<std::string> lines_of(const std::string &text, const char *tag) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            std::string l = text.substr(at, end - at);
            if (l.rfind(tag, 0) == 0) out.push_back(l);
            at = end + 1;
        }
        return out;
    }
};

std::string zeros(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += ",0";
    return s;
}

TEST_F(Nfs, RecordsHeadersOnceThenRates) {
    loop = 1;
    files(client_file(100, 1000), server_file(50));
    std::string first = record_pass();
    EXPECT_EQ(lines_of(first, "NFSCLIV2,NFS Client v2")[0],
              "NFSCLIV2,NFS Client v2,null,getattr,setattr,root,lookup,readlink,read,wrcache,write,"
              "create,remove,rename,link,symlink,mkdir,rmdir,readdir,fsstat");
    EXPECT_EQ(
        lines_of(first, "NFSSVRV3,NFS Server v3")[0],
        "NFSSVRV3,NFS Server v3,null,getattr,setattr,lookup,access,readlink,read,write,create,"
        "mkdir,symlink,mknod,remove,rmdir,rename,link,readdir,readdirplus,fsstat,fsinfo,"
        "pathconf,commit");
    // The first lines after the headers are all zeros.
    std::string data = first.substr(first.find("NFSCLIV2,T0001"));
    EXPECT_EQ(data, "NFSCLIV2,T0001" + zeros(18) + "\nNFSSVRV2,T0001" + zeros(18) +
                        "\nNFSCLIV3,T0001" + zeros(22) + "\nNFSSVRV3,T0001" + zeros(22) + "\n");

    next_pass();
    // getattr went down: a negative rate. The server has no version 2 line.
    files(client_file(90, 1101), server_file(64));
    EXPECT_EQ(record_pass(), "NFSCLIV2,T0002,0,-5" + zeros(16) + "\nNFSSVRV2,T0002" + zeros(18) +
                                 "\nNFSCLIV3,T0002,0,0,0,0,0,0,50" + zeros(15) +
                                 "\nNFSSVRV3,T0002,0,0,0,0,0,0,0,7" + zeros(14) + "\n");
}

TEST_F(Nfs, RrdtoolLinesHaveTheirOwnFilesAndStartFromABaseline) {
    cfg.show_rrd = 1;
    loop = 1;
    files(client_file(100, 1000), server_file(50));
    std::string first = record_pass();
    // No headers, and no rate made against counters never read.
    EXPECT_EQ(
        first,
        "rrdtool update nfscliv2.rrd 1204725900:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0\n"
        "rrdtool update nfsvriv2.rrd 1204725900:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0\n"
        "rrdtool update nfscliv3.rrd 1204725900:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0\n"
        "rrdtool update nfsvriv3.rrd 1204725900:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0\n");
    next_pass();
    files(client_file(104, 1000), server_file(50));
    EXPECT_EQ(lines_of(record_pass(), "rrdtool update nfscliv2.rrd")[0],
              "rrdtool update nfscliv2.rrd 1204725900:0:2:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0");
}

TEST_F(Nfs, AMissingServerFileKeepsItsCountersAndTheClientIsStillRead) {
    loop = 1;
    files(client_file(100, 1000), server_file(50));
    record_pass();
    next_pass();
    remove_file("/proc/net/rpc/nfsd");
    write("/proc/net/rpc/nfs", client_file(120, 1000));
    std::string text = record_pass();
    EXPECT_TRUE(kernel_failures_take().empty()); // an absent file is no news
    EXPECT_EQ(lines_of(text, "NFSCLIV2")[0], "NFSCLIV2,T0002,0,10" + zeros(16));
    EXPECT_EQ(lines_of(text, "NFSSVRV3")[0], "NFSSVRV3,T0002" + zeros(22));
    EXPECT_EQ(p->nfs.v3s[7], 50);

    // Back again: its growth over the missed passes is no rate of one interval.
    next_pass();
    write("/proc/net/rpc/nfsd", server_file(90));
    EXPECT_EQ(lines_of(record_pass(), "NFSSVRV3")[0], "NFSSVRV3,T0003" + zeros(22));
    next_pass();
    write("/proc/net/rpc/nfsd", server_file(94));
    EXPECT_EQ(lines_of(record_pass(), "NFSSVRV3")[0], "NFSSVRV3,T0004,0,0,0,0,0,0,0,2" + zeros(14));
}

TEST_F(Nfs, AServerFileOfFewerThanNineLinesLeavesTheServerAlone) {
    loop = 1;
    files(client_file(100, 1000), "rc 0 0 0\nfh 0 0 0 0 0\nio 0 0\n");
    // The mark goes into both buffers, so it survives whether the section leaves p alone or
    // carries over the values of q.
    p->nfs.v2s[3] = q->nfs.v2s[3] = 77;
    record_pass();
    EXPECT_EQ(p->nfs.v2s[3], 77);
    // The client file is read in the same pass although the server file gave nothing.
    EXPECT_EQ(p->nfs.v2c[1], 100);
}

TEST_F(Nfs, APanelWithBothVersionsAndTheirTotals) {
    cfg.cursed = 1;
    loop = 1;
    files(client_file(100, 1000), server_file(50));
    section_pass(section_named("NFS"), ps);
    next_pass();
    ps.x = 1;
    files(client_file(90, 1101), server_file(64));
    section_pass(section_named("NFS"), ps);
    EXPECT_EQ(ps.x, 25);
    EXPECT_EQ(row_text(padnfs, 0), " Network Filesystem (NFS) I/O " + std::string(68, '-'));
    EXPECT_EQ(row_text(padnfs, 1),
              " Version 2     Client    Server          Version 3     Client    Server");
    EXPECT_EQ(row_text(padnfs, 3),
              "      getattr     -5.0      0.0               getattr      0.0      0.0");
    EXPECT_EQ(row_text(padnfs, 8),
              "         read      0.0      0.0                  read     50.5      0.0");
    EXPECT_EQ(row_text(padnfs, 9),
              "      wrcache      0.0      0.0                 write      0.0      7.0");
    EXPECT_EQ(row_text(padnfs, 21),
              "    V2 Totals     -5.0      0.0                fsinfo      0.0      0.0");
    EXPECT_EQ(row_text(padnfs, 22),
              "    V3 Totals     50.5      7.0              pathconf      0.0      0.0");
    EXPECT_EQ(row_text(padnfs, 23),
              "                                               commit      0.0      0.0");
}

TEST_F(Nfs, ASectionTurnedBackOnStartsFromABaseline) {
    cfg.cursed = 1;
    loop = 1;
    files(client_file(100, 1000), server_file(50));
    section_pass(section_named("NFS"), ps);
    // Two passes without the section, then it reads again.
    next_pass();
    next_pass();
    next_pass();
    ps.x = 1;
    files(client_file(100, 3000), server_file(50));
    section_pass(section_named("NFS"), ps);
    EXPECT_EQ(row_text(padnfs, 8).substr(41), "        read      0.0      0.0");
}

} // namespace
