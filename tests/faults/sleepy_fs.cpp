// A FUSE file system of one flat folder of files kept in memory, some of
// whose operations sleep before they answer: a working folder on a server
// that does not answer. Every request is answered on a thread of its own, so
// the others go on while one sleeps. Runs in the foreground until it is
// unmounted or ended.
//
//   sleepy_fs MOUNTPOINT STEPS DELAY_MS
//
// STEPS names the operations that sleep DELAY_MS milliseconds each time,
// comma-separated: create, write, flush (a close waits for it), unlink; or
// "none".
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

struct File {
    std::string bytes;
    mode_t mode = 0600;
    uid_t owner = 0;
    gid_t group = 0;
};

std::mutex filesMutex;
std::map<std::string, File> files;
std::set<std::string> sleepySteps;
long delayMs = 0;

void sleepIf(const char* step) {
    if (sleepySteps.contains(step)) {
        const timespec pause = {delayMs / 1000, (delayMs % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

int getAttr(const char* path, struct stat* st, fuse_file_info* /*fi*/) {
    *st = {};
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0777;
        st->st_nlink = 2;
        return 0;
    }
    const std::lock_guard lock(filesMutex);
    const auto file = files.find(path);
    if (file == files.end()) {
        return -ENOENT;
    }
    st->st_mode = S_IFREG | file->second.mode;
    st->st_nlink = 1;
    st->st_uid = file->second.owner;
    st->st_gid = file->second.group;
    st->st_size = static_cast<off_t>(file->second.bytes.size());
    return 0;
}

int readDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t /*offset*/,
            fuse_file_info* /*fi*/, fuse_readdir_flags /*flags*/) {
    if (std::strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    fill(buffer, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
    fill(buffer, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
    const std::lock_guard lock(filesMutex);
    for (const auto& [name, file] : files) {
        fill(buffer, name.c_str() + 1, nullptr, 0, FUSE_FILL_DIR_PLUS);
    }
    return 0;
}

int createFile(const char* path, mode_t mode, fuse_file_info* /*fi*/) {
    sleepIf("create");
    const fuse_context* caller = fuse_get_context();
    const std::lock_guard lock(filesMutex);
    if (files.contains(path)) {
        return -EEXIST;
    }
    files[path] = File{{}, mode & 07777, caller->uid, caller->gid};
    return 0;
}

int openFile(const char* path, fuse_file_info* /*fi*/) {
    const std::lock_guard lock(filesMutex);
    return files.contains(path) ? 0 : -ENOENT;
}

int readFile(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* /*fi*/) {
    const std::lock_guard lock(filesMutex);
    const auto file = files.find(path);
    if (file == files.end()) {
        return -ENOENT;
    }
    const auto& bytes = file->second.bytes;
    if (static_cast<size_t>(offset) >= bytes.size()) {
        return 0;
    }
    const size_t count = std::min(size, bytes.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, bytes.data() + offset, count);
    return static_cast<int>(count);
}

int writeFile(const char* path, const char* buffer, size_t size, off_t offset,
              fuse_file_info* /*fi*/) {
    sleepIf("write");
    const std::lock_guard lock(filesMutex);
    const auto file = files.find(path);
    if (file == files.end()) {
        return -ENOENT;
    }
    auto& bytes = file->second.bytes;
    if (bytes.size() < static_cast<size_t>(offset) + size) {
        bytes.resize(static_cast<size_t>(offset) + size);
    }
    std::memcpy(bytes.data() + offset, buffer, size);
    return static_cast<int>(size);
}

int truncateFile(const char* path, off_t size, fuse_file_info* /*fi*/) {
    const std::lock_guard lock(filesMutex);
    const auto file = files.find(path);
    if (file == files.end()) {
        return -ENOENT;
    }
    file->second.bytes.resize(static_cast<size_t>(size));
    return 0;
}

int flushFile(const char* /*path*/, fuse_file_info* /*fi*/) {
    sleepIf("flush");
    return 0;
}

int unlinkFile(const char* path) {
    sleepIf("unlink");
    const std::lock_guard lock(filesMutex);
    return files.erase(path) > 0 ? 0 : -ENOENT;
}

int changeTimes(const char* /*path*/, const timespec /*times*/[2], fuse_file_info* /*fi*/) {
    return 0;
}

fuse_operations makeOperations() {
    fuse_operations operations{};
    operations.getattr = getAttr;
    operations.readdir = readDir;
    operations.create = createFile;
    operations.open = openFile;
    operations.read = readFile;
    operations.write = writeFile;
    operations.truncate = truncateFile;
    operations.flush = flushFile;
    operations.unlink = unlinkFile;
    operations.utimens = changeTimes;
    return operations;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    std::stringstream steps(argv[2]);
    for (std::string step; std::getline(steps, step, ',');) {
        sleepySteps.insert(step);
    }
    delayMs = std::strtol(argv[3], nullptr, 10);
    std::string foreground = "-f";
    char* args[] = {argv[0], foreground.data(), argv[1], nullptr};
    const fuse_operations operations = makeOperations();
    return fuse_main(3, args, &operations, nullptr);
}
