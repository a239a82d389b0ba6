#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "core/settings.h"
#include "core/snapshot.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "stats/memory/memory.h"
#include "stats/network/network.h"
#include "stats/processor/cpu.h"
#include "stats/processor/processor.h"
#include "stats/processor/smp.h"
#include "stats/storage/storage.h"
#include "support/support.h"

namespace {

using values = std::map<std::string, int>;

// Every setting a key may change, by name: how to read and set it.
struct setting_ref {
    int (*get)();
    void (*set)(int);
};
#define SETTING(name, var)                                                                         \
    {                                                                                              \
        name, {                                                                                    \
            [] { return static_cast<int>(var); },                                                  \
                [](int v) { var = static_cast<decltype(var)>(v); }                                 \
        }                                                                                          \
    }
const std::map<std::string, setting_ref> &settings() {
    static const std::map<std::string, setting_ref> all = {
        SETTING("seconds", cfg.seconds),
        SETTING("colour", cfg.colour),
        SETTING("show_all", cfg.show_all),
        SETTING("show_top", cfg.show_top),
        SETTING("show_topmode", cfg.show_topmode),
        SETTING("show_args", cfg.show_args),
        SETTING("show_disk", cfg.show_disk),
        SETTING("show_help", cfg.show_help),
        SETTING("show_verbose", cfg.show_verbose),
        SETTING("show_smp", cfg.show_smp),
        SETTING("show_dgroup", cfg.show_dgroup),
        SETTING("show_jfs", cfg.show_jfs),
        SETTING("show_kernel", cfg.show_kernel),
        SETTING("show_longterm", cfg.show_longterm),
        SETTING("show_large", cfg.show_large),
        SETTING("show_memory", cfg.show_memory),
        SETTING("show_net", cfg.show_net),
        SETTING("show_neterror", cfg.show_neterror),
        SETTING("show_nfs", cfg.show_nfs),
        SETTING("show_diskmap", cfg.show_diskmap),
        SETTING("show_lpar", cfg.show_lpar),
        SETTING("show_cpu", cfg.show_cpu),
        SETTING("show_vm", cfg.show_vm),
        SETTING("show_raw", cfg.show_raw),
        SETTING("dotline", dotline),
    };
    return all;
}
#undef SETTING

// The start of every case: an interval of 2 seconds, all processes and
// disks shown, top mode 1, every switch off.
values baseline() {
    values v;
    for (auto &[name, ref] : settings()) v[name] = 0;
    v["seconds"] = 2;
    v["show_all"] = 1;
    v["show_topmode"] = 1;
    return v;
}

void set(const values &v) {
    for (auto &[name, value] : v) settings().at(name).set(value);
}

values now() {
    values v;
    for (auto &[name, ref] : settings()) v[name] = ref.get();
    return v;
}

struct key_case {
    const char *keys;
    values before; // changes to the baseline before the keys
    values after;  // changes to the baseline expected after them
    int handled, clear, quit;
};

const key_case cases[] = {
    {" ", {}, {}, 1, 1, 0},
    {"+", {}, {{"seconds", 4}}, 1, 0, 0},
    {"-", {{"seconds", 1}}, {{"seconds", 1}}, 1, 0, 0},
    {"-", {{"seconds", 5}}, {{"seconds", 2}}, 1, 0, 0},
    {"-", {{"seconds", 0}}, {{"seconds", 1}}, 1, 0, 0},
    // Doubling stops before the interval would overflow.
    {"++++++++++++++++++++++++++++++++++++++++", {{"seconds", 1}}, {{"seconds", 1 << 30}}, 1, 0, 0},
    {"+", {{"seconds", INT_MAX}}, {{"seconds", INT_MAX}}, 1, 0, 0},
    {".", {}, {{"show_all", 0}}, 1, 1, 0},
    {"..", {}, {{"show_top", 1}, {"show_topmode", 3}, {"show_disk", 1}}, 1, 1, 0},
    {"1", {{"show_topmode", 3}}, {{"show_top", 1}}, 1, 1, 0},
    {"3", {}, {{"show_top", 1}, {"show_topmode", 3}}, 1, 1, 0},
    {"4", {}, {{"show_top", 1}, {"show_topmode", 4}}, 1, 1, 0},
    {"5", {}, {{"show_top", 1}, {"show_topmode", 5}}, 1, 1, 0},
    {"6", {}, {{"dotline", 6}}, 1, 0, 0},
    {"9", {}, {{"dotline", 9}}, 1, 0, 0},
    {"h", {{"show_verbose", 1}}, {{"show_help", 1}}, 1, 1, 0},
    {"hv", {{"show_verbose", 1}}, {{"show_help", 1}, {"show_verbose", 1}}, 1, 1, 0},
    {"?", {}, {{"show_help", 1}}, 1, 1, 0},
    {"HH", {}, {}, 1, 1, 0},
    {"h", {{"show_help", 1}, {"show_verbose", 1}}, {{"show_verbose", 1}}, 1, 1, 0},
    {"b", {{"colour", 1}}, {}, 1, 1, 0},
    {"B", {}, {{"colour", 1}}, 1, 1, 0},
    {"c", {}, {{"show_smp", 1}}, 1, 1, 0},
    {"C", {{"show_smp", 1}}, {}, 1, 1, 0},
    {"d", {}, {{"show_disk", 2}}, 1, 1, 0},
    {"d", {{"show_disk", 1}}, {{"show_disk", 2}}, 1, 1, 0},
    {"dd", {}, {}, 1, 1, 0},
    {"dD", {}, {{"show_disk", 1}}, 1, 1, 0},
    {"DD", {}, {}, 1, 1, 0},
    {"D", {{"show_disk", 2}}, {{"show_disk", 1}}, 1, 1, 0},
    {"g", {}, {{"show_dgroup", 1}}, 1, 1, 0},
    {"j", {}, {{"show_jfs", 1}}, 1, 1, 0},
    {"J", {{"show_jfs", 1}}, {}, 1, 1, 0},
    {"kK", {}, {}, 1, 1, 0},
    {"k", {}, {{"show_kernel", 1}}, 1, 1, 0},
    {"l", {}, {{"show_longterm", 1}}, 1, 1, 0},
    {"L", {}, {{"show_large", 1}}, 1, 1, 0},
    {"m", {}, {{"show_memory", 1}}, 1, 1, 0},
    {"M", {{"show_memory", 1}}, {}, 1, 1, 0},
    {"n", {}, {{"show_net", 1}, {"show_neterror", 3}}, 1, 1, 0},
    {"n", {{"show_net", 1}, {"show_neterror", 3}}, {}, 1, 1, 0},
    {"N", {}, {{"show_nfs", 1}}, 1, 1, 0},
    {"o", {}, {{"show_diskmap", 1}}, 1, 1, 0},
    {"O", {{"show_diskmap", 1}}, {}, 1, 1, 0},
    {"p", {}, {{"show_lpar", 1}}, 1, 1, 0},
    {"r", {}, {{"show_cpu", 1}}, 1, 1, 0},
    {"R", {{"show_cpu", 1}}, {}, 1, 1, 0},
    {"t", {}, {{"show_top", 1}, {"show_topmode", 3}}, 1, 1, 0},
    {"t", {{"show_top", 1}, {"show_topmode", 4}}, {{"show_topmode", 3}}, 1, 1, 0},
    {"T", {{"show_topmode", 4}}, {{"show_top", 1}, {"show_topmode", 4}}, 1, 1, 0},
    {"u", {{"show_topmode", 4}}, {{"show_args", 1}, {"show_top", 1}, {"show_topmode", 4}}, 1, 1, 0},
    {"u", {}, {{"show_args", 1}, {"show_top", 1}, {"show_topmode", 3}}, 1, 1, 0},
    {"uu", {}, {{"show_top", 1}, {"show_topmode", 3}}, 1, 1, 0},
    {"v", {}, {{"show_verbose", 1}}, 1, 1, 0},
    {"V", {}, {{"show_vm", 1}}, 1, 1, 0},
    {"Z", {}, {{"show_raw", 1}, {"show_smp", 1}}, 1, 1, 0},
    {"ZZ", {}, {{"show_smp", 1}}, 1, 1, 0},
    {"cmt",
     {},
     {{"show_smp", 1}, {"show_memory", 1}, {"show_top", 1}, {"show_topmode", 3}},
     1,
     1,
     0},
    // 'a' is no key: the poll stops there and 'n' is never applied.
    {"cmdrvtan",
     {},
     {{"show_smp", 1},
      {"show_memory", 1},
      {"show_disk", 2},
      {"show_cpu", 1},
      {"show_verbose", 1},
      {"show_top", 1},
      {"show_topmode", 3}},
     0,
     1,
     0},
    {"+2+", {}, {{"seconds", 4}}, 0, 0, 0},
    {"2", {}, {}, 0, 0, 0},
    {"e", {}, {}, 0, 0, 0},
    {"E", {}, {}, 0, 0, 0},
    {"i", {}, {}, 0, 0, 0},
    {"\x1b", {}, {}, 0, 0, 0},
    {"q", {}, {}, 0, 0, 1},
    {"cxc", {}, {{"show_smp", 1}}, 0, 1, 1},
};

TEST(Keys, TableOfKeys) {
    for (const key_case &c : cases) {
        values start = baseline();
        for (auto &[name, value] : c.before) start[name] = value;
        set(start);
        values want = baseline();
        for (auto &[name, value] : c.after) want[name] = value;
        keys_outcome out = apply_keys(c.keys, strlen(c.keys));
        EXPECT_EQ(now(), want) << "keys \"" << c.keys << "\"";
        EXPECT_EQ((std::vector<int>{out.handled, out.clear, out.quit}),
                  (std::vector<int>{c.handled, c.clear, c.quit}))
            << "keys \"" << c.keys << "\"";
    }
    set(baseline());
}

TEST(Keys, NulIsNoKey) {
    set(baseline());
    keys_outcome out = apply_keys("c\0c", 3);
    EXPECT_EQ(out.handled, 0);
    EXPECT_EQ(cfg.show_smp, 1);
    cfg.show_smp = 0;
}

// Peaks and the large-page peak go back to zero; the CPU key after it in the
// same poll still counts.
TEST(Keys, ZeroResetsThePeaks) {
    set(baseline());
    std::vector<double> cpu(5, 9.0), busy(4, 9.0), rate(4, 9.0);
    int saved_cpus = max_cpus, saved_disks = disks, saved_nets = networks, saved_max = cfg.diskmax;
    max_cpus = 4;
    disks = 3;
    cfg.diskmax = 4;
    networks = 2;
    cpu_peak = cpu.data();
    disk_busy_peak = busy.data();
    disk_rate_peak = rate.data();
    net_read_peak[0] = net_read_peak[1] = net_read_peak[2] = 9.0;
    net_write_peak[1] = 9.0;
    huge_peak = 9.0;
    keys_outcome out = apply_keys("0c", 2);
    EXPECT_EQ(out.handled, 1);
    EXPECT_EQ(cfg.show_smp, 1);
    EXPECT_EQ(cpu, std::vector<double>(5, 0.0));
    EXPECT_EQ(busy, (std::vector<double>{0, 0, 0, 9.0})) << "only the disks found";
    EXPECT_EQ(rate, (std::vector<double>{0, 0, 0, 9.0}));
    EXPECT_EQ((std::vector<double>{net_read_peak[0], net_read_peak[1], net_read_peak[2],
                                   net_write_peak[1]}),
              (std::vector<double>{0, 0, 9.0, 0}));
    EXPECT_EQ(huge_peak, 0.0);
    cpu_peak = disk_busy_peak = disk_rate_peak = nullptr;
    max_cpus = saved_cpus;
    disks = saved_disks;
    cfg.diskmax = saved_max;
    networks = saved_nets;
    net_read_peak[2] = 0;
    set(baseline());
}

// Standard input replaced by a pipe holding typed keys.
class Poll : public ::testing::Test {
  protected:
    int saved_stdin = -1, typing = -1;
    void SetUp() override {
        test_screen(24, 80);
        set(baseline());
        cfg.cursed = 1;
        keys_reset();
        int fd[2];
        ASSERT_EQ(pipe(fd), 0);
        saved_stdin = dup(STDIN_FILENO);
        dup2(fd[0], STDIN_FILENO);
        close(fd[0]);
        typing = fd[1];
    }
    void TearDown() override {
        close(typing);
        dup2(saved_stdin, STDIN_FILENO);
        close(saved_stdin);
        unsetenv("ZOLT");
        keys_reset();
        cfg.cursed = 0;
        set(baseline());
    }
    void type(const std::string &keys) {
        ASSERT_EQ(write(typing, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
};

TEST_F(Poll, ZoltIsAppliedFirstAndTheTypedKeysAtTheNextPoll) {
    setenv("ZOLT", "cmt", 1);
    type("V");
    EXPECT_EQ(checkinput(), 1);
    EXPECT_EQ(welcome, 0);
    EXPECT_EQ((std::vector<int>{cfg.show_smp, cfg.show_memory, cfg.show_top, cfg.show_topmode,
                                cfg.show_vm}),
              (std::vector<int>{1, 1, 1, 3, 0}));
    EXPECT_EQ(checkinput(), 1);
    EXPECT_EQ(cfg.show_vm, 1);
    EXPECT_EQ(checkinput(), 0) << "nothing left";
}

TEST_F(Poll, WithoutZoltTheFirstPollTakesNoKeys) {
    type("c");
    EXPECT_EQ(checkinput(), 0);
    EXPECT_EQ(welcome, 1) << "no key yet";
    EXPECT_EQ(cfg.show_smp, 0);
    EXPECT_EQ(checkinput(), 1);
    EXPECT_EQ(cfg.show_smp, 1);
}

TEST_F(Poll, APollTakesAtMost1024Bytes) {
    checkinput(); // the ZOLT poll
    type(std::string(1024, ' ') + "c");
    EXPECT_EQ(checkinput(), 1);
    EXPECT_EQ(cfg.show_smp, 0);
    int left = 0;
    ioctl(STDIN_FILENO, FIONREAD, &left);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(checkinput(), 1);
    EXPECT_EQ(cfg.show_smp, 1);
}

TEST_F(Poll, NoKeyTheBannerStillGoes) {
    checkinput();
    type("ac");
    EXPECT_EQ(checkinput(), 0);
    EXPECT_EQ(welcome, 0);
    EXPECT_EQ(cfg.show_smp, 0) << "dropped after the character that is no key";
    EXPECT_EQ(checkinput(), 0) << "the rest of that poll is gone";
}

// The poll says so; control ends the program (status 0, e2e.test_screen).
TEST_F(Poll, AQuitKeyIsReportedToControl) {
    checkinput();
    type("cq");
    EXPECT_EQ(checkinput(), poll_quit);
    EXPECT_EQ(cfg.show_smp, 1) << "the keys before it are taken";
}

// Raw ticks, then Z back to bars: the bar row shows nothing of the tick row
// (its figures leave columns 2, 8, 14, 20 and 21 alone), nor any other pad
// what it held before the key.
TEST_F(Poll, AKeyThatClearsLeavesNoTextOfTheEarlierDrawing) {
    checkinput(); // the ZOLT poll
    WINDOW *const all[] = {padlpar, padmap,  padhelp, padmem,    padlarge, padpage, padcpu,
                           padsmp,  padlong, padnet,  padneterr, paddisk,  paddg,   padjfs,
                           padker,  padverb, padnfs,  padtop,    padpsi};
    for (WINDOW *w : all) mvwprintw(w, 1, 5, "%s", "earlier drawing");
    save_smp(padsmp, 1, 3, 1000, 2000, 300, 4000, 0, 10, 20, 30);
    type("Z");
    EXPECT_EQ(checkinput(), 1);
    EXPECT_EQ(cfg.show_raw, 1);
    for (WINDOW *w : all)
        for (int r = 0; r < getmaxy(w); r++) ASSERT_EQ(row_text(w, r), "") << "row " << r;

    double peaks[2] = {};
    cpu_peak = peaks;
    plot_smp(padsmp, 1, 3, 50.0, 20.0, 10.0, 20.0);
    cpu_peak = nullptr;
    std::string bar = std::string(25, 'U') + std::string(10, 's') + std::string(5, 'W') + " >" +
                      std::string(7, ' ') + "|";
    EXPECT_EQ(row_text(padsmp, 3), " 1  50.0  20.0  10.0   20.0|" + bar);
}

TEST(Keys, NothingInRecordingMode) {
    cfg.cursed = 0;
    keys_reset();
    setenv("ZOLT", "c", 1);
    EXPECT_EQ(checkinput(), 0);
    EXPECT_EQ(cfg.show_smp, 0);
    unsetenv("ZOLT");
    keys_reset();
}

} // namespace
