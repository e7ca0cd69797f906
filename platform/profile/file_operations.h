// The file operations the profile reads and replaces its files with. The
// profile makes them through this interface, on the system's own (POSIX)
// operations unless others are installed: a test installs operations of its
// own to fail one step as a full or failing disk would, or to see which
// files are opened.
#pragma once

#include "unique_fd.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace pelmar {

class FileOperations {
public:
    FileOperations() = default;
    FileOperations(const FileOperations&) = delete;
    FileOperations& operator=(const FileOperations&) = delete;
    virtual ~FileOperations() = default;

    // Opens file for reading, links followed, when it is a regular file,
    // and fills in its status; anything else is never opened (see
    // openRegularFile), and ec says why.
    virtual UniqueFd openForReading(const std::filesystem::path& file, struct stat& status,
                                    std::error_code& ec) = 0;
    // Reads fd from where it stands to its end into text (see readToEnd).
    virtual std::error_code readToEnd(int fd, std::string& text, std::size_t expectedSize) = 0;
    // Creates a new file of this process's own, readable by its owner only,
    // from pattern, whose last six characters (XXXXXX) are replaced by the
    // ones that made a name nothing else has.
    virtual UniqueFd createTemporary(std::string& pattern, std::error_code& ec) = 0;
    // Writes all of text at fd's offset.
    virtual std::error_code write(int fd, std::string_view text) = 0;
    // Flushes what was written to fd to the disk.
    virtual std::error_code sync(int fd) = 0;
    // Closes fd (it is closed whatever the answer) and says whether the
    // file system reported a failure there.
    virtual std::error_code close(UniqueFd& fd) = 0;
    // Renames from to to, replacing to in one step.
    virtual std::error_code rename(const std::filesystem::path& from,
                                   const std::filesystem::path& to) = 0;
};

// The system's own operations.
FileOperations& systemFileOperations();

// The operations the profile makes: the installed ones, or the system's.
FileOperations& fileOperations();

// Installs operations for every later profile call; null puts the system's
// back. The caller keeps them alive while they are installed.
void installFileOperations(FileOperations* operations);

} // namespace pelmar
