// The profile's file operations on the system's own calls.
#include "file_operations.h"

#include "regular_file.h"
#include "whole_file.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace pelmar {

namespace {

// Call it straight after the failing call, since a later library call may overwrite errno.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

class SystemFileOperations final : public FileOperations {
public:
    UniqueFd openForReading(const std::filesystem::path& file, struct stat& status,
                            std::error_code& ec) override {
        return openRegularFile(file.string(), O_RDONLY, LastLink::follow, status, ec);
    }

    std::error_code readToEnd(int fd, std::string& text, std::size_t expectedSize) override {
        // The qualified name reaches the free function; unqualified, the call would find this
        // member again and recurse without end.
        return pelmar::readToEnd(fd, text, expectedSize);
    }

    // mkostemp writes the chosen name back into pattern, which is how replaceFile learns the path
    // to rename or remove.
    UniqueFd createTemporary(std::string& pattern, std::error_code& ec) override {
        // mkostemp creates the file with O_EXCL, so it is always a new file
        // of our own, never something another process placed under that
        // name.
        UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
        if (!fd) {
            ec = lastError();
        }
        return fd;
    }

    std::error_code write(int fd, std::string_view text) override {
        // write may take only part of the text: if 4 of 10 bytes go out, the next round offers the
        // other 6. Empty text makes no call and succeeds.
        while (!text.empty()) {
            const ssize_t written = ::write(fd, text.data(), text.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return lastError();
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        return {};
    }

    std::error_code sync(int fd) override {
        if (::fsync(fd) != 0) {
            return lastError();
        }
        return {};
    }

    std::error_code close(UniqueFd& fd) override { return fd.close(); }

    std::error_code rename(const std::filesystem::path& from,
                           const std::filesystem::path& to) override {
        // rename cannot cross file systems, so replaceFile creates its temporary file in the
        // target's own folder.
        if (::rename(from.c_str(), to.c_str()) != 0) {
            return lastError();
        }
        return {};
    }
};

std::atomic<FileOperations*> installed{nullptr};

} // namespace

FileOperations& systemFileOperations() {
    static SystemFileOperations operations;
    return operations;
}

FileOperations& fileOperations() {
    // Loaded once, so the pointer tested is the one used even if another thread installs in
    // between.
    FileOperations* operations = installed.load();
    return operations != nullptr ? *operations : systemFileOperations();
}

// replaceFile and readExistingFile fetch their operations once at the start, so a call already
// running finishes on the old ones.
void installFileOperations(FileOperations* operations) {
    installed.store(operations);
}

} // namespace pelmar
