#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "kernel/proc_cache.h"
#include "support/support.h"

namespace {

// Parses a command line as main does, then applies the mode defaults.
option_result parse(std::vector<std::string> words) { return parse_command_line(std::move(words)); }

struct mode_case {
    std::vector<std::string> args;
    int cursed, seconds, maxloops, show_top, show_topmode;
};

TEST(Options, ModeDefaultsAndTheirOrder) {
    const mode_case cases[] = {
        {{}, 1, 2, 9999999, 0, 1},
        {{"-f"}, 0, 300, 288, 0, 3},
        {{"-s", "10", "-f"}, 0, 10, 288, 0, 3},
        {{"-f", "-s", "10"}, 0, 10, 288, 0, 3},
        {{"-c", "5", "-x"}, 0, 900, 5, 1, 3},
        {{"-X"}, 0, 30, 120, 1, 3},
        {{"-z"}, 0, 900, 96, 0, 3},
        {{"-R"}, 0, 300, 288, 0, 3},
        {{"-t", "-f"}, 0, 300, 288, 0, 3},
        {{"-f", "-t"}, 0, 300, 288, 1, 3},
        {{"-f", "-x"}, 0, 300, 288, 1, 3},
        {{"-F", "out.zolt"}, 0, 300, 288, 0, 3},
        {{"-t"}, 1, 2, 9999999, 1, 3},
        {{"-s", "0", "-c", "1"}, 1, 0, 1, 0, 1},
        {{"-s", " +7", "-c", "+3"}, 1, 7, 3, 0, 1},
    };
    for (const auto &c : cases) {
        std::string line;
        for (auto &a : c.args) line += a + " ";
        ASSERT_EQ(parse(c.args), OPT_RUN) << line;
        EXPECT_EQ(cfg.cursed, c.cursed) << line;
        EXPECT_EQ(cfg.seconds, c.seconds) << line;
        EXPECT_EQ(cfg.maxloops, c.maxloops) << line;
        EXPECT_EQ(cfg.show_top, c.show_top) << line;
        EXPECT_EQ(cfg.show_topmode, c.show_topmode) << line;
    }
}

TEST(Options, RecordingSwitchesOnTheRecordedSections) {
    parse({"-N", "-f"});
    for (int s :
         {cfg.show_cpu, cfg.show_smp, cfg.show_vm, cfg.show_jfs, int{cfg.show_disk}, cfg.show_large,
          cfg.show_memory, cfg.show_net, cfg.show_kernel, cfg.show_lpar, cfg.show_all})
        EXPECT_EQ(s, 1);
    EXPECT_EQ(cfg.show_nfs, 1);
    for (int s : {cfg.show_longterm, cfg.show_diskmap, cfg.show_dgroup, cfg.show_args,
                  cfg.show_help, cfg.show_verbose, cfg.show_neterror})
        EXPECT_EQ(s, 0);
    parse({"-R"});
    EXPECT_EQ(cfg.show_rrd, 1);
    EXPECT_EQ(cfg.show_aaa, 0);
}

TEST(Options, ValuesAndFlags) {
    struct {
        std::vector<std::string> args;
        int diskmax, disks_per_line, colour, show_raw, show_args;
    } const cases[] = {
        {{"-d", "1000"}, 1000, 150, 1, 0, 0},
        {{"-l", "2"}, 256, 100, 1, 0, 0},
        {{"-l", "251"}, 256, 100, 1, 0, 0},
        {{"-l", "3"}, 256, 3, 1, 0, 0},
        {{"-l", "250"}, 256, 250, 1, 0, 0},
        {{"-b", "-Z"}, 256, 150, 0, 1, 0},
        {{"-f", "-T"}, 256, 150, 1, 0, 1},
        {{"-d", "1"}, 1, 150, 1, 0, 0},
        {{"-D", "-e", "-E", "-q"}, 256, 150, 1, 0, 0},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(parse(c.args), OPT_RUN) << c.args[0];
        EXPECT_EQ(cfg.diskmax, c.diskmax) << c.args[0];
        EXPECT_EQ(cfg.disks_per_line, c.disks_per_line) << c.args[0];
        EXPECT_EQ(cfg.colour, c.colour) << c.args[0];
        EXPECT_EQ(cfg.show_raw, c.show_raw) << c.args[0];
        EXPECT_EQ(cfg.show_args, c.show_args) << c.args[0];
    }
    parse({"-I", "2.5", "-p", "-N"});
    EXPECT_DOUBLE_EQ(cfg.ignore_procdisk_threshold, 2.5);
    EXPECT_EQ(cfg.run.print_pid, 1);
    EXPECT_EQ(cfg.show_nfs, 1);
}

// Values that would record at interval 0 by mistake, run without end or
// leave the disk tables without room are refused with one line naming them.
TEST(Options, RefusedValues) {
    struct {
        std::vector<std::string> args;
        const char *message;
    } const cases[] = {
        {{"-s", "abc"}, "zolt: -s needs a number of seconds of 0 or more, not 'abc'"},
        {{"-s", "-1"}, "zolt: -s needs a number of seconds of 0 or more, not '-1'"},
        {{"-s", "1.5"}, "zolt: -s needs a number of seconds of 0 or more, not '1.5'"},
        {{"-s", ""}, "zolt: -s needs a number of seconds of 0 or more, not ''"},
        {{"-s", "5x"}, "zolt: -s needs a number of seconds of 0 or more, not '5x'"},
        {{"-s", "99999999999"},
         "zolt: -s needs a number of seconds of 0 or more, not '99999999999'"},
        {{"-f", "-c", "-5"}, "zolt: -c needs a count of 1 or more, not '-5'"},
        {{"-c", "0"}, "zolt: -c needs a count of 1 or more, not '0'"},
        {{"-d", "-1"}, "zolt: -d needs a number of disks of 1 or more, not '-1'"},
        {{"-d", "-2147483648"}, "zolt: -d needs a number of disks of 1 or more, not '-2147483648'"},
        {{"-d", "0"}, "zolt: -d needs a number of disks of 1 or more, not '0'"},
        {{"-d", "x"}, "zolt: -d needs a number of disks of 1 or more, not 'x'"},
        {{"-I", "-0.5"}, "zolt: -I needs a percent of 0 or more, not '-0.5'"},
        {{"-I", "lots"}, "zolt: -I needs a percent of 0 or more, not 'lots'"},
        {{"-I", "nan"}, "zolt: -I needs a percent of 0 or more, not 'nan'"},
        {{"-I", "inf"}, "zolt: -I needs a percent of 0 or more, not 'inf'"},
        {{"-I", "0x10"}, "zolt: -I needs a percent of 0 or more, not '0x10'"},
        {{"-I", "1e999"}, "zolt: -I needs a percent of 0 or more, not '1e999'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse(c.args), OPT_BAD_VALUE) << c.message;
        EXPECT_STREQ(option_error(), c.message);
    }
    ASSERT_EQ(parse({"-I", "2.5e-1"}), OPT_RUN);
    EXPECT_DOUBLE_EQ(cfg.ignore_procdisk_threshold, 0.25);
    ASSERT_EQ(parse({"-I", "0.5", "-s", "0", "-d", "1"}), OPT_RUN);
    EXPECT_DOUBLE_EQ(cfg.ignore_procdisk_threshold, 0.5);
    EXPECT_EQ(cfg.seconds, 0);
    EXPECT_EQ(cfg.diskmax, 1);
}

TEST(Options, DiskGroupsWaitForTheKeyInInteractiveMode) {
    parse({"-g", "groups"});
    EXPECT_EQ(cfg.dgroup_loaded, 1);
    EXPECT_EQ(cfg.show_dgroup, 0);
    EXPECT_STREQ(cfg.dgroup_filename, "groups");
    parse({"-f", "-g", "groups"});
    EXPECT_EQ(cfg.show_dgroup, 1);
}

TEST(Options, ActionsThatEndTheProgram) {
    EXPECT_EQ(parse({"-V"}), OPT_VERSION);
    EXPECT_EQ(parse({"-h"}), OPT_HELP);
    // The C library keeps the letter of its last fault, so -? is asked first.
    EXPECT_EQ(parse({"-?"}), OPT_HINT);
    EXPECT_EQ(parse({"-?", "-k"}), OPT_HINT);
    EXPECT_EQ(parse({"-k"}), OPT_BAD_USAGE);
    EXPECT_EQ(parse({"-Q"}), OPT_BAD_USAGE);
    EXPECT_EQ(parse({"-s"}), OPT_BAD_USAGE);
    EXPECT_EQ(parse({"-f", "-c"}), OPT_BAD_USAGE);
    EXPECT_EQ(parse({"-k", "-?"}), OPT_BAD_USAGE);
    EXPECT_EQ(parse({"-m", "/nonexistent/dir"}), OPT_CHDIR_FAILED);
    EXPECT_EQ(parse({"-F", std::string(512, 'a')}), OPT_NAME_TOO_LONG);
    EXPECT_EQ(parse({"-F", std::string(511, 'a')}), OPT_RUN);
    EXPECT_EQ(strlen(cfg.run.user_filename), 511u);
}

TEST(Options, LongOptionsFollowTheConventions) {
    EXPECT_EQ(parse({"--version"}), OPT_VERSION);
    EXPECT_EQ(parse({"--help"}), OPT_HELP);
    EXPECT_EQ(parse({"-s", "5", "--help"}), OPT_HELP);
    // An unknown long option is a bad usage, as an unknown letter is, and not
    // the hint that -? asks for.
    EXPECT_EQ(parse({"--bogus"}), OPT_BAD_USAGE);
    EXPECT_EQ(parse({"-s", "5", "--bogus"}), OPT_BAD_USAGE);
    EXPECT_EQ(parse({"--"}), OPT_RUN);
    EXPECT_EQ(parse({"-?"}), OPT_HINT);
}

// A replay shows a recording on the screen and never writes one.
TEST(Options, ReplayAloneOrWithScreenOptions) {
    EXPECT_EQ(parse({"--replay", "a.zolt"}), OPT_RUN);
    EXPECT_STREQ("a.zolt", cfg.replay_file);
    EXPECT_EQ(1, cfg.cursed);
    EXPECT_EQ(parse({"-b", "--replay=b.zolt", "-s", "5"}), OPT_RUN);
    EXPECT_STREQ("b.zolt", cfg.replay_file);
    EXPECT_EQ(parse({"--replay"}), OPT_BAD_USAGE);
    const std::pair<std::vector<std::string>, const char *> refused[] = {
        {{"--replay", "a.zolt", "-f"}, "-f"},
        {{"-F", "x.zolt", "--replay", "a"}, "-F"},
        {{"--replay", "a.zolt", "-R"}, "-R"},
        {{"-x", "--replay", "a"}, "-x"},
        {{"--replay", "a.zolt", "-X"}, "-X"},
        {{"-z", "--replay", "a"}, "-z"},
        {{"--replay", "a.zolt", "--listen", "9100"}, "--listen"},
        {{"--push", "http://127.0.0.1:8086/write", "--replay", "a"}, "--push"},
    };
    for (const auto &[args, letter] : refused) {
        EXPECT_EQ(parse(args), OPT_BAD_VALUE) << letter;
        EXPECT_EQ(std::string("zolt: --replay shows a recording and cannot be given with ") +
                      letter,
                  option_error());
    }
    EXPECT_EQ(parse({"-f"}), OPT_RUN);
    EXPECT_EQ(nullptr, cfg.replay_file);
}

TEST(Options, RunNameIsCut) {
    parse({});
    parse({"-r", std::string(300, 'r')});
    EXPECT_EQ(strlen(cfg.run_name), 255u);
    EXPECT_EQ(cfg.run_name_set, 1);
    parse({"-r", "one", "-r", "two"});
    EXPECT_STREQ(cfg.run_name, "two");
    EXPECT_EQ(cfg.run_name_set, 2);
}

TEST(Options, ProcessFilter) {
    parse({"-C", "ksh:vi:syncd"});
    ASSERT_EQ(cfg.cmdfound, 3);
    EXPECT_STREQ(cfg.cmdlist[0], "ksh");
    EXPECT_STREQ(cfg.cmdlist[1], "vi");
    EXPECT_STREQ(cfg.cmdlist[2], "syncd");

    // The 64th entry keeps any further colons.
    std::string many;
    for (int i = 0; i < 66; i++) many += "p" + std::to_string(i) + (i < 65 ? ":" : "");
    parse({"-C", many});
    EXPECT_EQ(cfg.cmdfound, 64);
    EXPECT_STREQ(cfg.cmdlist[63], "p63:p64:p65");

    settings_reset();
    setenv("ZOLTCMD2", "httpd", 1);
    read_environment();
    unsetenv("ZOLTCMD2");
    EXPECT_EQ(cfg.cmdfound, 3);
    EXPECT_EQ(cfg.cmdlist[0], nullptr);
    EXPECT_EQ(cfg.cmdlist[1], nullptr);
    EXPECT_STREQ(cfg.cmdlist[2], "httpd");
    // An empty -C empties entry 0 and leaves the count as the environment set it.
    char *argv[] = {const_cast<char *>("zolt"), const_cast<char *>("-C"), const_cast<char *>(""),
                    nullptr};
    const char *bad;
    parse_options(3, argv, &bad);
    EXPECT_EQ(cfg.cmdfound, 3);
    EXPECT_STREQ(cfg.cmdlist[0], "");
}

TEST(Settings, ProgramName) {
    EXPECT_STREQ(base_name("/usr/local/bin/zolt"), "zolt");
    EXPECT_STREQ(base_name("./zolt"), "zolt");
    EXPECT_STREQ(base_name("zolt"), "zolt");
}

TEST(Settings, CheckCallString) {
    // An empty expectation means no command.
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/backup now&", "/usr/bin/backup"},
        {"/usr/bin/backup&now", "/usr/bin/backup"},
        {" /usr/bin/backup", ""},
        {"&backup", ""},
        {"", ""},
        {std::string(256, 'c'), std::string(256, 'c')},
        {std::string(257, 'c'), ""},
    };
    for (const auto &[value, command] : cases) {
        std::string v = value;
        char *r = check_call_string(v.data(), "ZOLT_START");
        EXPECT_EQ(r ? std::string(r) : std::string(), command) << value.substr(0, 20);
    }
}

struct env_case {
    const char *name, *value;
    int one_in, stamp;
};

TEST(Settings, Environment) {
    const env_case cases[] = {
        {"ZOLT_ONE_IN", "3", 3, 0},       {"ZOLT_ONE_IN", "  +7x", 7, 0},
        {"ZOLT_ONE_IN", "0", 1, 0},       {"ZOLT_ONE_IN", "-4", 1, 0},
        {"ZOLT_ONE_IN", "abc", 1, 0},     {"ZOLT_ONE_IN", "99999999999999", 1, 0},
        {"ZOLT_TIMESTAMP", "1", 1, 1},    {"ZOLT_TIMESTAMP", "0", 1, 0},
        {"ZOLT_TIMESTAMP", "2", 1, 1},    {"ZOLT_TIMESTAMP", "-1", 1, 1},
        {"ZOLT_TIMESTAMP", "none", 1, 0},
    };
    for (const auto &c : cases) {
        settings_reset();
        setenv(c.name, c.value, 1);
        read_environment();
        unsetenv(c.name);
        EXPECT_EQ(cfg.run.zolt_one_in, c.one_in) << c.name << "=" << c.value;
        EXPECT_EQ(cfg.run.time_stamp_type, c.stamp) << c.name << "=" << c.value;
    }

    settings_reset();
    reread = 0;
    std::string start = "/bin/true now&";
    setenv("ZOLT_START", start.c_str(), 1);
    setenv("ZOLT_SNAP", std::string(300, 's').c_str(), 1);
    setenv("ZOLTDEBUG", "", 1);
    setenv("ZOLTBUG1", "", 1);
    read_environment();
    EXPECT_STREQ(cfg.run.zolt_start, "/bin/true");
    EXPECT_EQ(cfg.run.zolt_snap, nullptr);
    EXPECT_EQ(cfg.run.zolt_end, nullptr);
    EXPECT_EQ(cfg.debug, 1);
    EXPECT_EQ(reread, 1);
    for (const char *v : {"ZOLT_START", "ZOLT_SNAP", "ZOLTDEBUG", "ZOLTBUG1"}) unsetenv(v);
    reread = 0;
}

} // namespace
