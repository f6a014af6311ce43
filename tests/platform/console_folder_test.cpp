// The console socket's folder is used only when it is this user's own real folder that
// nobody else can enter: a table of modes, owners and kinds of file.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/host/console/ConsoleSocket.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(ConsoleFolder, OnlyThisUsersClosedFolderIsUsed) {
    ScratchFolder scratch("kalmo-console-folder");
    std::string folder = scratch.Path + "/kalmora";
    setenv("XDG_RUNTIME_DIR", scratch.Path.c_str(), 1);
    struct Case {
        mode_t mode;
        bool usable;
        const char* why;   // what the reason names
    } cases[] = {
        {0700, true, ""},
        {0710, false, "open to other users (mode 710)"},
        {0750, false, "open to other users (mode 750)"},
        {0770, false, "open to other users (mode 770)"},
        {0701, false, "open to other users (mode 701)"},
        {0705, false, "open to other users (mode 705)"},
        {0755, false, "open to other users (mode 755)"},
        {0777, false, "open to other users (mode 777)"},
        {01777, false, "open to other users (mode 777)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode));
        rmdir(folder.c_str());
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        char out[256], why[256] = "";
        EXPECT_EQ(ConsoleFolder(out, sizeof out, false, why, sizeof why), c.usable) << why;
        EXPECT_EQ(std::string(out), folder);
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
        chmod(folder.c_str(), 0700);
    }
    rmdir(folder.c_str());

    // Made when missing, 0700 whatever the umask.
    mode_t mask = umask(0);
    char out[256], why[256] = "";
    EXPECT_TRUE(ConsoleFolder(out, sizeof out, true, why, sizeof why)) << why;
    umask(mask);
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    rmdir(folder.c_str());

    // Not a folder: a file, or a symlink to a good folder.
    scratch.Write("kalmora", "x");
    EXPECT_FALSE(ConsoleFolder(out, sizeof out, false, why, sizeof why));
    EXPECT_NE(std::string(why).find("is not a folder"), std::string::npos) << why;
    unlink(folder.c_str());
    std::string real = scratch.Path + "/real";
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(symlink(real.c_str(), folder.c_str()), 0);
    EXPECT_FALSE(ConsoleFolder(out, sizeof out, false, why, sizeof why));
    EXPECT_NE(std::string(why).find("is not a folder"), std::string::npos) << why;
    unlink(folder.c_str());

    // Another user's folder, closed to others (root can make one).
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(ConsoleFolder(out, sizeof out, false, why, sizeof why));
        EXPECT_NE(std::string(why).find("belongs to another user"), std::string::npos) << why;
        rmdir(folder.c_str());
    }
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
