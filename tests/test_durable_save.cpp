// Saves reach the disk before they replace the old file: the new file's data is flushed to
// the disk, then it is renamed over the old one, then the folder holding both is flushed, so
// that a power loss at any moment leaves either the old file or the new one, never an empty
// one.

#include "sim_fixture.h"
#include "config/model.h"
#include "config/tx.h"

#include <limits.h>
#include <stdio.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
std::vector<std::string> *disk_events; // while a test watches
}

extern "C" int __real_fsync(int fd);
extern "C" int __real_rename(const char *from, const char *to);

// What an open descriptor names, relative to the working directory (the file system's root).
static std::string fd_path(int fd) {
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof(target) - 1);
    if (n < 0) return "?";
    target[n] = '\0';
    char cwd[PATH_MAX];
    std::string path(target);
    if (getcwd(cwd, sizeof(cwd)) && path.rfind(cwd, 0) == 0) path = "." + path.substr(strlen(cwd));
    return path;
}

extern "C" int __wrap_fsync(int fd) {
    if (disk_events) disk_events->push_back("fsync " + fd_path(fd));
    return __real_fsync(fd);
}

extern "C" int __wrap_rename(const char *from, const char *to) {
    if (disk_events) disk_events->push_back(std::string("rename ") + from + " " + to);
    return __real_rename(from, to);
}

namespace {

class DurableSave : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
    }
    void TearDown() override {
        disk_events = nullptr;
        SimTest::TearDown();
    }
    std::vector<std::string> events;
};

TEST_F(DurableSave, DataThenRenameThenFolderReachTheDisk) {
    const struct {
        const char *name;
        void (*save)(void);
        std::vector<std::string> expected;
    } cases[] = {
        {"model",
         [] { CONFIG_WriteModel(3); },
         {"fsync ./models/model3.tmp", "rename models/model3.tmp models/model3.ini",
          "fsync ./models"}},
        {"settings",
         [] { CONFIG_WriteTx(); },
         {"fsync ./tx.tmp", "rename tx.tmp tx.ini", "fsync ."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        CONFIG_LoadTx();
        CONFIG_ReadModel(3);
        disk_events = &events;
        c.save();
        disk_events = nullptr;
        EXPECT_EQ(events, c.expected);
    }
}

} // namespace
