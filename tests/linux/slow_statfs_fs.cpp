// A FUSE file system with nothing in it whose statfs takes its time: the
// first statfs sleeps DELAY_MS milliseconds, the later ones answer at once.
// Runs in the foreground until it is unmounted; other requests are answered
// meanwhile, each on a thread of its own.
//
//   slow_statfs_fs MOUNTPOINT DELAY_MS [--every] [--hang-root] [-o OPTIONS]
//
// --every      every statfs sleeps DELAY_MS, not only the first
// --hang-root  the attributes of the root are never answered: whatever looks
//              at the mount point itself (stat, open) waits until the file
//              system ends, and then fails
// -o OPTIONS   mount options for FUSE, such as fsname=/dev/name to be listed
//              in the mount table under a device's name
#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

long delayMs = 0;
bool everyStatfs = false;
bool hangRoot = false;
std::atomic<int> statfsCalls = 0;

void sleepMs(long milliseconds) {
    const timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

int getAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    if (strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    // Never answered while the file system runs; once it is told to end
    // (SIGTERM, an unmount), the request fails, so the helper can end and
    // whoever waited gets an error.
    if (hangRoot) {
        fuse_session* session = fuse_get_session(fuse_get_context()->fuse);
        while (!fuse_session_exited(session)) {
            sleepMs(50);
        }
        return -EIO;
    }
    *st = {};
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
}

int statFs(const char* path, struct statvfs* st) {
    (void)path;
    if (statfsCalls++ == 0 || everyStatfs) {
        sleepMs(delayMs);
    }
    *st = {};
    st->f_bsize = 4096;
    st->f_frsize = 4096;
    st->f_blocks = 1000;
    st->f_bfree = 500;
    st->f_bavail = 500;
    st->f_namemax = 255;
    return 0;
}

fuse_operations makeOperations() {
    fuse_operations operations{};
    operations.getattr = getAttr;
    operations.statfs = statFs;
    return operations;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    delayMs = std::strtol(argv[2], nullptr, 10);
    std::string foreground = "-f";
    std::vector<char*> args{argv[0], foreground.data(), argv[1]};
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--every") {
            everyStatfs = true;
        } else if (option == "--hang-root") {
            hangRoot = true;
        } else if (option == "-o" && i + 1 < argc) {
            args.push_back(argv[i]);
            args.push_back(argv[++i]);
        } else {
            return 2;
        }
    }
    args.push_back(nullptr);
    const fuse_operations operations = makeOperations();
    return fuse_main(static_cast<int>(args.size()) - 1, args.data(), &operations, nullptr);
}
