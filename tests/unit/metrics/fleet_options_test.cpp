#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "support/support.h"

namespace {

option_result parse(std::vector<std::string> words) { return parse_command_line(std::move(words)); }

TEST(FleetOptions, ServeOnlyRunsTheRecordedSectionsWithoutAFile) {
    struct {
        std::vector<std::string> args;
        int cursed, seconds, maxloops, show_top, show_disk;
    } const cases[] = {
        {{"--no-record", "--listen", "9100"}, 0, 15, 9999999, 0, disk_stats},
        {{"--listen", "9100", "--no-record", "-s", "2", "-c", "5"}, 0, 2, 5, 0, disk_stats},
        {{"-t", "--no-record", "--push", "http://h/write"}, 0, 15, 9999999, 1, disk_stats},
        {{"--listen", "9100"}, 1, 2, 9999999, 0, disk_off},
        {{"-f", "--listen", "[::1]:9100"}, 0, 300, 288, 0, disk_stats},
    };
    for (const auto &c : cases) {
        std::string line;
        for (auto &w : c.args) line += w + " ";
        ASSERT_EQ(parse(c.args), OPT_RUN) << line << option_error();
        EXPECT_EQ(cfg.cursed, c.cursed) << line;
        EXPECT_EQ(cfg.seconds, c.seconds) << line;
        EXPECT_EQ(cfg.maxloops, c.maxloops) << line;
        EXPECT_EQ(cfg.show_top, c.show_top) << line;
        EXPECT_EQ(cfg.show_disk, c.show_disk) << line;
        EXPECT_EQ(cfg.fleet.no_record, line.find("--no-record") != std::string::npos) << line;
    }
    ASSERT_EQ(parse({"--push", "http://h/write", "--push-queue", "20"}), OPT_RUN);
    EXPECT_EQ(cfg.fleet.push_queue, 20);
    EXPECT_STREQ(cfg.fleet.push, "http://h/write");
}

TEST(FleetOptions, Refused) {
    struct {
        std::vector<std::string> args;
        const char *message;
    } const cases[] = {
        {{"--no-record"}, "zolt: --no-record only serves or pushes: it needs --listen or --push"},
        {{"--no-record", "-f", "--listen", "1"},
         "zolt: --no-record writes no recording: it cannot go with -f, -F, -R, -x, -X or -z"},
        {{"-x", "--no-record", "--push", "http://h/w"},
         "zolt: --no-record writes no recording: it cannot go with -f, -F, -R, -x, -X or -z"},
        {{"--web-config", "w.yml"}, "zolt: --web-config needs --listen"},
        {{"--listen", "localhost:9100"},
         "zolt: --listen needs a numeric IPv4 address (IPv6 in brackets: [::1]:PORT), not "
         "'localhost'"},
        {{"--push", "https://h/write"},
         "zolt: --push needs http://HOST[:PORT]/PATH (e.g. http://127.0.0.1:8086/write?db=zolt): "
         "https is not supported, not 'https://h/write'"},
        {{"--push", "http://h/w", "--push-queue", "0"},
         "zolt: --push-queue needs a number of passes of 1 or more, not '0'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse(c.args), OPT_BAD_VALUE) << c.message;
        EXPECT_STREQ(option_error(), c.message);
    }
    EXPECT_EQ(parse({"--listen"}), OPT_BAD_USAGE);
}

} // namespace
