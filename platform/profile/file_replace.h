// Files that are replaced whole: read in one piece, rewritten through a
// temporary file that is renamed over the old one, under a lock that every
// process takes. A reader therefore sees the old file or the new one, never
// a mixture, and a failed write leaves the old file as it was. The files are
// read and replaced through the installed file operations
// (file_operations.h).
#pragma once

#include "file_stamp.h"
#include "unique_fd.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace pelmar {

// How a writer spends the time between two tries of a lock that is held.
// The default sleeps for the step; the message loop installs one that keeps
// the task's timers running meanwhile. Null puts the default back.
using LockWaiter = std::function<void(std::chrono::milliseconds step)>;
void setLockWaiter(LockWaiter waiter);

// An exclusive lock on a lock file, held for the life of the object.
class FileLock {
public:
    // The time between two tries of a held lock.
    static constexpr std::chrono::milliseconds step{10};

    // Takes the lock, waiting while another process holds it for at most
    // patience (the caller sleeps in steps meanwhile, through the lock
    // waiter); then fails with resource_unavailable_try_again. While a wait
    // that gave up is still blocked on the same lock file, the lock is only
    // tried a few times, a step apart. Creates the lock file, readable by its owner
    // only, when there is none yet. A lock file that is not a regular file
    // (a FIFO, a directory, a symbolic link) is refused without waiting, and
    // without being opened.
    static std::optional<FileLock> acquire(const std::filesystem::path& lockFile,
                                           std::chrono::milliseconds patience, std::error_code& ec);

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

struct FileOwner {
    unsigned uid = 0;
    unsigned gid = 0;
};

// What a replacement keeps of the file it replaces.
struct FileAttributes {
    unsigned mode = 0600; // permission bits
    std::optional<FileOwner> owner;
};

struct ExistingFile {
    std::string text;
    FileAttributes attributes;
    FileStamp stamp; // of the file as it was read
};

// The name of a hidden file that belongs to file, beside it: a dot, file's
// name, then mark. The writers' lock and their temporary files are named so.
std::string hiddenNameFor(const std::filesystem::path& file, std::string_view mark);

// The contents and attributes of a regular file. A missing file gives
// nullopt with ec set to no_such_file_or_directory; anything else that is
// not a readable regular file gives nullopt with its error.
std::optional<ExistingFile> readExistingFile(const std::filesystem::path& file,
                                             std::error_code& ec);

// Fails for a file that must not be changed: one without any write
// permission (the read-only attribute) or one this process may not write.
std::error_code checkWritable(const std::filesystem::path& file, const FileAttributes& attributes);

// Removes the temporary files that writers of target left when they died
// before renaming them into place: in target's folder, the regular files of
// this user with the names replaceFile gives them, untouched for longer than
// any write takes. Nothing else there is touched. Only safe while holding the
// lock every writer of target takes, and only in the folder that lock is in.
void removeStaleTemporaries(const std::filesystem::path& target);

// Replaces target with a file holding text: written to a new temporary file
// next to it (".NAME.pelmar-write." and six letters or digits), flushed to
// the disk, given the attributes and renamed over target. On failure target
// is untouched and the temporary file is gone.
std::error_code replaceFile(const std::filesystem::path& target, std::string_view text,
                            const FileAttributes& attributes);

} // namespace pelmar
