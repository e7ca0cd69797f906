// Writes the kernel refuses: a read-only folder and a full disk, made real
// with mounts in a child process's own mount namespace, so that the mounts
// vanish with the child and the superuser's disregard of permission bits
// does not matter.

#include "profile_fixture.h"
#include "windows.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <vector>

namespace pelmar::testing {
namespace {

// The child's exit code when the machine does not allow the namespace.
constexpr int kNoNamespace = 77;

const std::string kOld = "; kept as it is\n[PelmarGraph]\nMaxMem=1024\nSampleRate=1000\n";
const std::string kNew = "; kept as it is\n[PelmarGraph]\nMaxMem=2048\nSampleRate=1000\n";

BOOL writeMaxMem() {
    return WriteProfileString("PelmarGraph", "MaxMem", "2048");
}

bool writeProcFile(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.flush();
    return out.good();
}

// Moves this process into a mount namespace of its own; without the
// superuser's rights, inside a user namespace of its own as well, mapped to
// the same user so that files keep their owner.
bool enterPrivateMounts() {
    const auto uid = ::geteuid();
    const auto gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            return false;
        }
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return false;
        }
        if (!writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map",
                           std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !writeProcFile("/proc/self/gid_map",
                           std::to_string(gid) + " " + std::to_string(gid) + " 1\n")) {
            return false;
        }
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A remount inside a user namespace must keep the flags the folder's mount
// already has.
unsigned long lockedFlagsOf(const fs::path& dir) {
    struct statvfs info {};
    if (::statvfs(dir.c_str(), &info) != 0) {
        return 0;
    }
    unsigned long flags = 0;
    if (info.f_flag & ST_NOSUID) {
        flags |= MS_NOSUID;
    }
    if (info.f_flag & ST_NODEV) {
        flags |= MS_NODEV;
    }
    if (info.f_flag & ST_NOEXEC) {
        flags |= MS_NOEXEC;
    }
    return flags;
}

bool bindReadOnly(const fs::path& dir) {
    const unsigned long locked = lockedFlagsOf(dir);
    return ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | locked,
                   nullptr) == 0;
}

// Writes to file until the disk says it is full.
bool fillDisk(const fs::path& file) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd) {
        return false;
    }
    const std::vector<char> chunk(4096, 'x');
    for (;;) {
        if (::write(fd.get(), chunk.data(), chunk.size()) < 0) {
            return errno == ENOSPC;
        }
    }
}

class ProfileMounts : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        writeIni(kOld);
        // Leaves the lock file, so that the refused write reaches the
        // replacement itself.
        ASSERT_EQ(WriteProfileString("PelmarGraph", "SampleRate", "1000"), TRUE);
    }
};

TEST_F(ProfileMounts, ReadOnlyFolderLeavesOldFile) {
    const fs::path dir = windowsDir();
    const int code = exitCodeOf([&] {
        if (!enterPrivateMounts() || !bindReadOnly(dir)) {
            return kNoNamespace;
        }
        return writeMaxMem() == FALSE ? 0 : 1;
    });
    if (code == kNoNamespace) {
        GTEST_SKIP() << "no private mount namespace on this machine";
    }
    EXPECT_EQ(code, 0) << "1: the write reported success";
    EXPECT_EQ(iniText(), kOld);
    EXPECT_EQ(entriesOf(dir), (std::set<std::string>{"WIN.INI", ".WIN.INI.lock"}));
}

TEST_F(ProfileMounts, ReadOnlyFolderWithoutLockFileLeavesOldFile) {
    const fs::path dir = windowsDir();
    fs::remove(dir / ".WIN.INI.lock");
    const int code = exitCodeOf([&] {
        if (!enterPrivateMounts() || !bindReadOnly(dir)) {
            return kNoNamespace;
        }
        return writeMaxMem() == FALSE ? 0 : 1;
    });
    if (code == kNoNamespace) {
        GTEST_SKIP() << "no private mount namespace on this machine";
    }
    EXPECT_EQ(code, 0) << "1: the write reported success";
    EXPECT_EQ(iniText(), kOld);
    EXPECT_EQ(entriesOf(dir), std::set<std::string>{"WIN.INI"});
}

TEST_F(ProfileMounts, FullDiskLeavesOldFile) {
    // The Windows directory becomes a small file system of its own that is
    // filled up; it and all it holds live only inside the child, which
    // therefore checks the outcome itself and reports it as its exit code.
    const fs::path dir = windowsDir();
    const fs::path filler = dir / "filler";
    const int code = exitCodeOf([&] {
        if (!enterPrivateMounts() ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            return kNoNamespace;
        }
        if (!writeProcFile(iniPath().c_str(), kOld) ||
            WriteProfileString("PelmarGraph", "SampleRate", "1000") != TRUE) {
            return 2;
        }
        if (!fillDisk(filler)) {
            return 3;
        }
        if (writeMaxMem() != FALSE) {
            return 1;
        }
        if (iniText() != kOld) {
            return 4;
        }
        if (entriesOf(dir) != std::set<std::string>{"WIN.INI", ".WIN.INI.lock", "filler"}) {
            return 5;
        }
        // With room again the same write goes through.
        fs::remove(filler);
        if (writeMaxMem() != TRUE || iniText() != kNew) {
            return 6;
        }
        return 0;
    });
    if (code == kNoNamespace) {
        GTEST_SKIP() << "no private mount namespace on this machine";
    }
    EXPECT_EQ(code, 0) << "1: reported success on a full disk; 2, 3: set-up failed; "
                          "4: old file changed; 5: something left behind; 6: no write with room";
    EXPECT_EQ(iniText(), kOld) << "the file outside the child's mount changed";
}

} // namespace
} // namespace pelmar::testing
