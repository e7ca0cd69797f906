// Files that are replaced whole: read in one piece, rewritten through a
// temporary file that is renamed over the old one, under a lock that every
// process takes. A reader therefore sees the old file or the new one, never
// a mixture, and a failed write leaves the old file as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace pelmar {

// Owns a file descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    // Closes now and reports what close said: some file systems report a
    // failed write only here.
    std::error_code close();

private:
    int fd_ = -1;
};

// An exclusive lock on a lock file, held for the life of the object.
class FileLock {
public:
    // Waits (sleeping, not spinning) until the lock is free; creates the lock
    // file, readable by its owner only, when there is none yet.
    static std::optional<FileLock> acquire(const std::filesystem::path& lockFile,
                                           std::error_code& ec);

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
};

// The contents and attributes of a regular file. A missing file gives
// nullopt with ec set to no_such_file_or_directory; anything else that is
// not a readable regular file gives nullopt with its error.
std::optional<ExistingFile> readExistingFile(const std::filesystem::path& file,
                                             std::error_code& ec);

// The path that file finally names once its symbolic links are followed;
// the last link may point to a file that does not exist yet.
std::filesystem::path resolveLinks(const std::filesystem::path& file, std::error_code& ec);

// Creates the missing directories of dir, each readable by its owner only.
std::error_code makeDirectories(const std::filesystem::path& dir);

// Fails for a file that must not be changed: one without any write
// permission (the read-only attribute) or one this process may not write.
std::error_code checkWritable(const std::filesystem::path& file, const FileAttributes& attributes);

// Replaces target with a file holding text: written to a new temporary file
// next to it, flushed to the disk, given the attributes and renamed over
// target. On failure target is untouched and the temporary file is gone.
std::error_code replaceFile(const std::filesystem::path& target, std::string_view text,
                            const FileAttributes& attributes);

// Test seam: makes every replaceFile fail at one step, as a full or failing
// disk would, until it is cleared with nullopt.
enum class FileStep { createTemp, write, sync, close, rename };
struct FileFault {
    FileStep step;
    std::errc error;
};
void setFileFault(std::optional<FileFault> fault);

} // namespace pelmar
