#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/system.h"
#include "record/config.h"
#include "record/record.h"
#include "support/support.h"

namespace {

// A data root whose name needs quoting in a shell command line.
struct scratch_root : temp_root {
    scratch_root() : temp_root("zolt root's $HOME `x`") {}
};

std::string lines_of(const std::string &text, int first, const std::string &name) {
    std::string out;
    char num[16];
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        snprintf(num, sizeof(num), "%03d", first++);
        out += "BBBP," + std::string(num) + "," + name + ",\"" + text.substr(at, nl - at) + "\"\n";
        at = nl + 1;
    }
    return out;
}

struct Capture : ::testing::Test {
    void SetUp() override { linux_bbbp_reset(); }
    void TearDown() override { unsetenv("ZOLT_ROOT"); }
};

TEST_F(Capture, LeadingSignsAreReplacedAndTheRestKept) {
    record_capture out;
    linux_bbbp("demo", "printf '+a\\n*b\\n-c-\\n/dev/sda1\\n=e=\\nx,\"y\", z\\n\\n--\\n'", "err");
    EXPECT_EQ(out.text(), "BBBP,000,demo\n"
                          "BBBP,001,demo,\"pa\"\n"
                          "BBBP,002,demo,\"mb\"\n"
                          "BBBP,003,demo,\"nc-\"\n"
                          "BBBP,004,demo,\"ddev/sda1\"\n"
                          "BBBP,005,demo,\"ee=\"\n"
                          "BBBP,006,demo,\"x,\"y\", z\"\n"
                          "BBBP,007,demo,\"\"\n"
                          "BBBP,008,demo,\"n-\"\n");
}

TEST_F(Capture, AMissingFileGivesTheNameOnlyAndNumbersGoOn) {
    record_capture out;
    linux_bbbp("/proc/none", "/bin/cat /proc/none 2>/dev/null", "err");
    linux_bbbp("last line", "echo no newline | tr -d '\\n'", "err");
    EXPECT_EQ(out.text(), "BBBP,000,/proc/none\n"
                          "BBBP,001,last line\n"
                          "BBBP,002,last line,\"no newline\"\n");
}

TEST_F(Capture, LongLinesArriveInPiecesOfAtMost4095) {
    scratch_root root;
    std::string line = "-" + std::string(4094, 'a') + "/" + std::string(904, 'b');
    root.write("/long", line + "\nend\n");
    std::string cmd = "/bin/cat " + kroot_for_shell() + "/long";
    record_capture out;
    linux_bbbp("long", cmd.c_str(), "err");
    EXPECT_EQ(out.text(), "BBBP,000,long\n"
                          "BBBP,001,long,\"n" +
                              std::string(4094, 'a') + "\"\n" + "BBBP,002,long,\"d" +
                              std::string(904, 'b') + "\"\n" + "BBBP,003,long,\"end\"\n");
}

TEST_F(Capture, AtMost2048LinesAndFourDigitsPast999) {
    std::string text;
    for (int i = 0; i < 3000; i++) text += "line " + std::to_string(i) + "\n";
    scratch_root root;
    root.write("/many", text);
    std::string cmd = "/bin/cat " + kroot_for_shell() + "/many";
    record_capture out;
    linux_bbbp("many", cmd.c_str(), "err");
    std::string kept = text.substr(0, text.find("line 2048\n"));
    EXPECT_EQ(out.text(), "BBBP,000,many\n" + lines_of(kept, 1, "many"));
    EXPECT_NE(out.text().find("\nBBBP,1000,many,\"line 999\"\n"), std::string::npos);
}

// The lines without their "BBBP,NNN," start; fails unless the numbers run
// 000, 001, ... without a gap.
std::vector<std::string> unnumbered(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl - at);
        char num[16];
        snprintf(num, sizeof(num), "BBBP,%03d,", static_cast<int>(out.size()));
        EXPECT_EQ(line.rfind(num, 0), 0u) << line;
        out.push_back(line.substr(strlen(num)));
        at = nl + 1;
    }
    return out;
}

TEST_F(Capture, TheSeventeenCapturesReadTheDataRoot) {
    scratch_root root;
    root.write("/etc/os-release", "NAME=\"Test Linux\"\n");
    root.write("/proc/cpuinfo", "processor\t: 0\ncpu\t\t: POWER6\n");
    root.write("/proc/ppc64/lparcfg", "lparcfg 1.9\n");
    record_capture out;
    config_capture();
    std::vector<std::string> got = unnumbered(out.text());
    std::vector<std::string> names;
    for (auto &line : got)
        if (line.find(",\"") == std::string::npos) names.push_back(line);
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "/etc/release", "lsb_release", "fdisk-l", "/proc/cpuinfo", "/proc/meminfo",
                  "/proc/stat", "/proc/version", "/proc/net/dev", "/proc/diskinfo",
                  "/proc/diskstat", "/proc/partitions", "/proc/1/stat", "/proc/1/statm",
                  "/proc/ppc64/lparcfg", "/proc/net/rpc/nfs", "/proc/net/rpc/nfsd", "ifconfig"}));
    // lsb_release, fdisk and ifconfig are commands of this machine; the
    // files come from the data root.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1], "/etc/release,\"NAME=\"Test Linux\"\"");
    auto from = std::find(got.begin(), got.end(), "/proc/cpuinfo");
    auto to = std::find(got.begin(), got.end(), "ifconfig");
    EXPECT_EQ(std::vector<std::string>(from, to),
              (std::vector<std::string>{"/proc/cpuinfo", "/proc/cpuinfo,\"processor\t: 0\"",
                                        "/proc/cpuinfo,\"cpu\t\t: POWER6\"", "/proc/meminfo",
                                        "/proc/stat", "/proc/version", "/proc/net/dev",
                                        "/proc/diskinfo", "/proc/diskstat", "/proc/partitions",
                                        "/proc/1/stat", "/proc/1/statm", "/proc/ppc64/lparcfg",
                                        "/proc/ppc64/lparcfg,\"lparcfg 1.9\"", "/proc/net/rpc/nfs",
                                        "/proc/net/rpc/nfsd"}));
}

TEST_F(Capture, ReleaseLinesFromTheDataRoot) {
    scratch_root root;
    std::string first(100, 'x');
    for (int i = 0; i < 100; i++) first[i] = static_cast<char>('A' + i % 26);
    root.write("/etc/test-release", first + "\nsecond\nthird\n");
    find_release();
    EXPECT_EQ(easy[0], first.substr(0, 68));
    EXPECT_EQ(easy[1], first.substr(69));
    EXPECT_STREQ(easy[2], "second");
    EXPECT_STREQ(easy[3], "third");
    EXPECT_STREQ(easy[4], "");
    for (const char *l : lsb_release) EXPECT_NE(l, nullptr);
}

TEST_F(Capture, NoReleaseFilesLeaveNotFound) {
    scratch_root root;
    find_release();
    EXPECT_STREQ(easy[0], "not found");
    for (int i = 1; i < 5; i++) EXPECT_STREQ(easy[i], "");
}

} // namespace
