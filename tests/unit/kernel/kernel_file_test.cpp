#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "control/reset.h"
#include "kernel/kernel_file.h"
#include "kernel/proc_cache.h"
#include "support/support.h"

namespace {

class KernelFile : public ::testing::Test {
  protected:
    temp_root root{"zolt-kfile"};
    void SetUp() override {
        reread = 0;
        zolt_reset();
    }
    void TearDown() override {
        reread = 0;
        zolt_reset();
    }
};

TEST_F(KernelFile, ReadsTheWholeFileHoweverLong) {
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += "nr_key_" + std::to_string(i) + " " + std::to_string(i) + "\n";
    root.write("/proc/vmstat", text);
    kernel_file f("/proc/vmstat");
    ASSERT_EQ(f.read(), kread::ok);
    EXPECT_EQ(f.view(), text);
    EXPECT_EQ(f.error(), 0);
    // Shorter the next time: nothing of the longer text is left.
    root.write("/proc/vmstat", "pgpgin 5\n");
    kernel_file g("/proc/vmstat", kernel_file::reopen);
    ASSERT_EQ(g.read(), kread::ok);
    EXPECT_STREQ(g.text(), "pgpgin 5\n");
}

// Kept open, the file first opened is read again from its start, even after a
// new file took its name; reopened (by its mode or by reread) the new one is.
TEST_F(KernelFile, KeptOpenAndRewoundOrReopened) {
    struct kase {
        kernel_file::mode how;
        int reread;
        const char *second;
    };
    const kase cases[] = {
        {kernel_file::keep_open, 0, "first\n"},
        {kernel_file::keep_open, 1, "second\n"},
        {kernel_file::reopen, 0, "second\n"},
    };
    for (const kase &c : cases) {
        reread = c.reread;
        root.write("/proc/net/dev", "first\n");
        kernel_file f("/proc/net/dev", c.how);
        ASSERT_EQ(f.read(), kread::ok);
        root.remove("/proc/net/dev");
        root.write("/proc/net/dev", "second\n");
        ASSERT_EQ(f.read(), kread::ok);
        EXPECT_STREQ(f.text(), c.second) << "mode " << c.how << " reread " << c.reread;
    }
}

// A file kept open is read again from offset 0 without moving its position:
// a text rewritten in place, shorter, comes whole and alone; a pipe, which
// has no offsets, is read from where it stands to its end.
TEST_F(KernelFile, ReadAgainFromTheStartOrAPipeToItsEnd) {
    root.write("/proc/loadavg", "0.50 0.40 0.30 1/200 999\n");
    kernel_file f("/proc/loadavg");
    ASSERT_EQ(f.read(), kread::ok);
    FILE *same = fopen(root.path("/proc/loadavg").c_str(), "r+");
    ASSERT_NE(same, nullptr);
    ASSERT_EQ(ftruncate(fileno(same), 0), 0);
    fputs("1.00 2.00 3.00 4/5 6\n", same);
    fclose(same);
    ASSERT_EQ(f.read(), kread::ok);
    EXPECT_STREQ(f.text(), "1.00 2.00 3.00 4/5 6\n");

    root.make_dir("/proc/net");
    std::string fifo = root.path("/proc/net/dev");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer's open waits for the reader's, and its close ends the text.
    std::thread writer([&] {
        FILE *w = fopen(fifo.c_str(), "w");
        if (!w) return;
        fputs("  lo: 1 2 3\n", w);
        fclose(w);
    });
    kernel_file pipe_file("/proc/net/dev");
    kread got = pipe_file.read();
    writer.join();
    ASSERT_EQ(got, kread::ok);
    EXPECT_STREQ(pipe_file.text(), "  lo: 1 2 3\n");
}

TEST_F(KernelFile, AnAbsentFileIsAValueAndNoNews) {
    kernel_file f("/proc/diskstats");
    EXPECT_EQ(f.read(), kread::absent);
    EXPECT_EQ(f.error(), ENOENT);
    EXPECT_STREQ(f.text(), "");
    EXPECT_TRUE(kernel_failures_take().empty());
    // It comes later: the next reading opens it.
    root.write("/proc/diskstats", "8 0 sda 1 2 3 4 5 6 7 8 9 10 11\n");
    EXPECT_EQ(f.read(), kread::ok);
    EXPECT_EQ(f.error(), 0);
}

// A file that opens but cannot be read (a directory here) is a failure, said
// once for the file however often it fails, and its text is empty.
TEST_F(KernelFile, AReadFailureIsSaidOncePerFile) {
    root.write("/proc/partitions", "major minor  #blocks  name\n\n   8 0 100 sda\n");
    kernel_file f("/proc/partitions");
    ASSERT_EQ(f.read(), kread::ok);
    f.close();
    root.remove("/proc/partitions");
    root.make_dir("/proc/partitions");
    EXPECT_EQ(f.read(), kread::failed);
    EXPECT_EQ(f.error(), EISDIR);
    EXPECT_STREQ(f.text(), "");
    EXPECT_EQ(f.read(), kread::failed);
    kernel_file other("/proc/partitions", kernel_file::reopen);
    EXPECT_EQ(other.read(), kread::failed);
    EXPECT_EQ(kernel_failures_take(),
              std::vector<std::string>{"cannot read /proc/partitions: Is a directory"});
    EXPECT_TRUE(kernel_failures_take().empty());
}

// text_lines hands out the same pieces as fgets into a buffer of that size.
TEST(TextLines, LikeFgets) {
    const std::string texts[] = {
        "",
        "one\ntwo\n",
        "no final newline",
        "\n\n\n",
        std::string(200, 'x') + "\nshort\n" + std::string(78, 'y') + "\n" + std::string(79, 'z'),
        std::string("nul\0inside\n", 11) + "next\n",
    };
    for (size_t size : {size_t(79), size_t(1024)}) {
        for (const std::string &text : texts) {
            std::vector<std::string> want, got;
            std::string copy = text;
            FILE *f = fmemopen(copy.data(), copy.size(), "r");
            std::vector<char> line(size);
            while (f && fgets(line.data(), static_cast<int>(size), f))
                want.emplace_back(line.data(), size - 1); // whole buffer: NULs count
            if (f) fclose(f);
            text_lines in(text);
            std::vector<char> piece(size);
            while (in.next(piece.data(), size)) got.emplace_back(piece.data(), size - 1);
            ASSERT_EQ(got.size(), want.size()) << text;
            for (size_t i = 0; i < want.size(); i++)
                EXPECT_EQ(std::string(got[i].c_str()), std::string(want[i].c_str())) << text;
        }
    }
}

} // namespace
