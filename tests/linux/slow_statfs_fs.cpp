// A FUSE file system with nothing in it whose statfs takes its time: the
// first statfs sleeps DELAY_MS milliseconds, the later ones answer at once.
// Runs in the foreground until it is unmounted; other requests are answered
// meanwhile, each on a thread of its own.
//
//   slow_statfs_fs MOUNTPOINT DELAY_MS
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace {

long delayMs = 0;
std::atomic<int> statfsCalls = 0;

int getAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    if (strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    *st = {};
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
}

int statFs(const char* path, struct statvfs* st) {
    (void)path;
    if (statfsCalls++ == 0) {
        const timespec pause = {delayMs / 1000, (delayMs % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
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
    if (argc != 3) {
        return 2;
    }
    delayMs = std::strtol(argv[2], nullptr, 10);
    std::string foreground = "-f";
    char* args[] = {argv[0], foreground.data(), argv[1], nullptr};
    const fuse_operations operations = makeOperations();
    return fuse_main(3, args, &operations, nullptr);
}
