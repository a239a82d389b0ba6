#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "control/sections.h"
#include "record/record.h"
#include "stats/storage/jfs.h"
#include "storage/disk_test_support.h"
#include "support/support.h"

namespace {

TEST(Filesystems, FiguresCountFourKilobyteBlocks) {
    // 1024 blocks of 4 kB are 4 MB and 256 free ones are 1 MB, so 768 of 1024, or 75%, are used.
    // These values are exact in binary, so plain equality works.
    jfs_figures f = jfs_figures_of(1024, 256);
    EXPECT_EQ(f.size_mb, 4.0f);
    EXPECT_EQ(f.free_mb, 1.0f);
    EXPECT_EQ(f.used, 75.0f);
}

TEST(Filesystems, WhichArePanelledAndWhichRecorded) {
    const struct {
        const char *name;
        bool not_real, recorded;
    } cases[] = {
        {"/proc/bus/usb", true, false}, {"/dev/shm", true, true},    {"/sys2", false, false},
        {"/system", false, false},      {"/procdata", false, false}, {"/dev/pts", true, false},
        {"/dev", true, true},           {"/proc", true, false},      {"/", false, true},
        {"/devices", false, true},      {"/home", false, true},
    };
    for (auto &c : cases) {
        struct jfs j = {};
        snprintf(j.name, sizeof(j.name), "%s", c.name);
        j.mounted = 1;
        EXPECT_EQ(jfs_not_real(c.name), c.not_real) << c.name;
        EXPECT_EQ(jfs_recorded(j), c.recorded) << c.name;
        j.mounted = 0;
        EXPECT_FALSE(jfs_recorded(j)) << c.name;
    }
}

class Jfs : public DiskMachine {
  protected:
    void SetUp() override {
        DiskMachine::SetUp();
        test_screen(60, 160);
        werase(padjfs);
        for (const char *d : {"/data", "/sys2", "/dev", "/dev/shm", "/proc/bus", "/proc/bus/usb"})
            root.make_dir(d);
        write("/etc/mtab", "/dev/a-device-name-of-30-chars /data ext4 rw 0 0\n"
                           "proc /proc/bus/usb usbfs rw 0 0\n"
                           "tmpfs /dev/shm tmpfs rw 0 0\n"
                           "sysx /sys2 a-long-type rw 0 0\n"
                           "gone /not/here ext4 rw 0 0\n");
    }
    void filesystems_pass() { section_pass(section_named("filesystems"), ps); }
    // % used of a directory of the data root, as the recording writes it.
    std::string used(const char *dir) {
        struct statfs sf;
        statfs(root.path(dir).c_str(), &sf);
        jfs_figures f = jfs_figures_of(double(sf.f_blocks), double(sf.f_bfree));
        char t[32];
        snprintf(t, sizeof(t), "%.1f", double(f.used));
        return t;
    }
};

TEST_F(Jfs, PanelCasesInOrder) {
    cfg.cursed = 1;
    jfs_load(1); // as the key that shows the panel does
    filesystems_pass();
    jfs_load(0);
    EXPECT_EQ(row_text(padjfs, 1),
              "Filesystem            SizeMB  FreeMB %Used Type     MountPoint");
    std::string data = row_text(padjfs, 2);
    EXPECT_EQ(data.substr(0, 21), "ice-name-of-30-chars "); // the device's last 20
    EXPECT_EQ(data.substr(data.size() - 14), "ext4     /data");
    EXPECT_EQ(row_text(padjfs, 3),
              "/proc/bus/usb                              usbfs    not a real filesystem");
    EXPECT_EQ(row_text(padjfs, 4),
              "/dev/shm                                   tmpfs    not a real filesystem");
    EXPECT_EQ(row_text(padjfs, 5).substr(0, 21), "sysx                 ");
    EXPECT_EQ(row_text(padjfs, 5).substr(row_text(padjfs, 5).size() - 14), "a-long-t /sys2");
    EXPECT_EQ(row_text(padjfs, 6),
              "/not/here                                  ext4     not mounted");
    EXPECT_EQ(ps.x, 7);
}

TEST_F(Jfs, RecordedColumnsAndValues) {
    record_capture out;
    cfg.cursed = 0;
    jfs_header();
    filesystems_pass();
    EXPECT_EQ(out.text(), "JFSFILE,JFS Filespace %Used alpha,/data,/dev/shm\n"
                          "JFSFILE,T0000," +
                              used("/data") + "," + used("/dev/shm") + "\n");
    // A mount point that goes away keeps its column; one that comes later
    // has none, and a filesystem mounted after the first load is not seen.
    root.remove("/data");
    root.make_dir("/not");
    root.make_dir("/not/here");
    write("/etc/mtab", "tmpfs /late tmpfs rw 0 0\n");
    cfg.show_rrd = 1;
    filesystems_pass();
    EXPECT_EQ(out.text().substr(out.text().rfind("rrdtool")),
              "rrdtool update jfsfile.rrd 1204725900:U:" + used("/dev/shm") + "\n");
}

// rrdtool refuses an update that carries no value: with no filesystem to
// record there is no update line, while the comma-separated line keeps its tag.
TEST_F(Jfs, NoRrdtoolUpdateWithoutColumns) {
    write("/etc/mtab", "proc /proc/bus/usb usbfs rw 0 0\ngone /not/here ext4 rw 0 0\n");
    record_capture out;
    cfg.cursed = 0;
    jfs_header();
    filesystems_pass();
    cfg.show_rrd = 1;
    filesystems_pass();
    EXPECT_EQ(out.text(), "JFSFILE,JFS Filespace %Used alpha\nJFSFILE,T0000\n");
}

TEST_F(Jfs, TheFirst128Entries) {
    std::string text;
    for (int i = 0; i < 200; i++) text += "tmpfs /m" + std::to_string(i) + " tmpfs rw 0 0\n";
    write("/etc/mtab", text);
    jfs_load(1);
    jfs_load(0);
    // Loading stops at the table's limit instead of failing, and keeps the earliest lines: /m0 to
    // /m127 of the 200. The list is still there after the call with 0.
    EXPECT_EQ(jfses, 128);
    EXPECT_STREQ(jfs[127].name, "/m127");
    EXPECT_STREQ(jfs[0].type, "tmpfs");
}

} // namespace
