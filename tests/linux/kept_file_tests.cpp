// Reading a file whole, again and again, on a descriptor kept open.
#include "kept_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using pelmar::linuxsys::KeptFile;
using pelmar::testing::TempFolder;
namespace fs = std::filesystem;

// Asks one reader for the same path again and again and checks that the buffer ends up with the
// complete current text and nothing from before. The tests change what lies behind the path
// between readings: longer or shorter text, a file that appears late, another file under the same
// name, a process that ends. Together they fix the rule that an open descriptor is used as long as
// it reads, and the path is opened again only when it does not.
TEST(KeptFile, EveryReadingIsTheWholeTextAsItIsNow) {
    TempFolder folder;
    folder.write("text", "first");
    KeptFile file((folder.path() / "text").string());
    std::string buffer = "left over";
    ASSERT_TRUE(file.read(buffer));
    EXPECT_EQ(buffer, "first");

    const std::string longer(10000, 'x'); // more than the first buffer holds
    folder.write("text", longer);
    ASSERT_TRUE(file.read(buffer));
    EXPECT_EQ(buffer, longer);
    // Going from 10000 characters down to 5 shows that the buffer is cut to the new length, not
    // just overwritten at its start.
    folder.write("text", "short");
    ASSERT_TRUE(file.read(buffer));
    EXPECT_EQ(buffer, "short");
}

TEST(KeptFile, AKernelTextIsReadWholeEveryTime) {
    KeptFile file("/proc/self/status");
    std::string buffer;
    for (int reading = 0; reading < 3; ++reading) {
        ASSERT_TRUE(file.read(buffer));
        EXPECT_TRUE(buffer.starts_with("Name:")) << buffer;
        EXPECT_NE(buffer.find("\nNSpid:"), std::string::npos) << buffer;
        EXPECT_TRUE(buffer.ends_with('\n'));
    }
}

TEST(KeptFile, AMissingFileFailsUntilItIsThere) {
    TempFolder folder;
    KeptFile file((folder.path() / "later").string());
    std::string buffer = "left over";
    EXPECT_FALSE(file.read(buffer));
    // A failed reading also clears the buffer, so old text cannot pass for a new reading.
    EXPECT_TRUE(buffer.empty());
    folder.write("later", "here now");
    ASSERT_TRUE(file.read(buffer));
    EXPECT_EQ(buffer, "here now");
}

TEST(KeptFile, TheDescriptorIsKeptWhileItCanBeRead) {
    TempFolder folder;
    folder.write("text", "kept");
    KeptFile file((folder.path() / "text").string());
    std::string buffer;
    ASSERT_TRUE(file.read(buffer));
    folder.write("fresh", "another file");
    // The rename gives the name to another file, but the open descriptor still refers to the first
    // one.
    fs::rename(folder.path() / "fresh", folder.path() / "text");
    ASSERT_TRUE(file.read(buffer));
    EXPECT_EQ(buffer, "kept") << "read on the descriptor it opened";
}

TEST(KeptFile, ADescriptorThatFailsIsOpenedAgain) {
    // A child's status reads until the child is gone, and then fails.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte;
        ::close(ends[1]);
        // The read blocks until the parent closes its writing end, then returns 0. The child has
        // to close its own copy of that end first, or the end of the pipe would never come.
        while (::read(ends[0], &byte, 1) != 0) {
        }
        ::_exit(0);
    }
    ::close(ends[0]);
    TempFolder folder;
    const fs::path path = folder.path() / "text";
    fs::create_symlink("/proc/" + std::to_string(child) + "/status", path);
    KeptFile file(path.string());
    std::string buffer;
    ASSERT_TRUE(file.read(buffer));
    EXPECT_NE(buffer.find("Pid:\t" + std::to_string(child) + "\n"), std::string::npos) << buffer;

    ::close(ends[1]);
    // Until it is reaped, an ended child is a zombie whose status can still be read, so the wait
    // has to come before the next reading.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    fs::remove(path);
    folder.write("text", "a file now");
    ASSERT_TRUE(file.read(buffer));
    EXPECT_EQ(buffer, "a file now");
}

} // namespace
