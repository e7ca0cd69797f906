// The profile's file operations for tests.
#include "profile_testing.h"

namespace pelmar::testing {

// These forwarders go to systemFileOperations() and not to the installed operations, which may be
// this very object: the call would then come back here without end.
UniqueFd ForwardingFileOperations::openForReading(const std::filesystem::path& file,
                                                  struct stat& status, std::error_code& ec) {
    return systemFileOperations().openForReading(file, status, ec);
}

std::error_code ForwardingFileOperations::readToEnd(int fd, std::string& text,
                                                    std::size_t expectedSize) {
    return systemFileOperations().readToEnd(fd, text, expectedSize);
}

UniqueFd ForwardingFileOperations::createTemporary(std::string& pattern, std::error_code& ec) {
    return systemFileOperations().createTemporary(pattern, ec);
}

std::error_code ForwardingFileOperations::write(int fd, std::string_view text) {
    return systemFileOperations().write(fd, text);
}

std::error_code ForwardingFileOperations::sync(int fd) {
    return systemFileOperations().sync(fd);
}

std::error_code ForwardingFileOperations::close(UniqueFd& fd) {
    return systemFileOperations().close(fd);
}

std::error_code ForwardingFileOperations::rename(const std::filesystem::path& from,
                                                 const std::filesystem::path& to) {
    return systemFileOperations().rename(from, to);
}

UniqueFd FailingStep::openForReading(const std::filesystem::path& file, struct stat& status,
                                     std::error_code& ec) {
    // The step is refused before the system is asked, so status is left as the caller passed it
    // and only ec and the empty descriptor tell of the failure.
    if (fails(Step::open)) {
        ec = error();
        return {};
    }
    // The base is named explicitly because a plain call is virtual and would land in this override
    // again.
    return ForwardingFileOperations::openForReading(file, status, ec);
}

std::error_code FailingStep::readToEnd(int fd, std::string& text, std::size_t expectedSize) {
    if (fails(Step::read)) {
        // The caller's string may hold earlier text, which must not pass for what was read.
        text.clear();
        return error();
    }
    return ForwardingFileOperations::readToEnd(fd, text, expectedSize);
}

UniqueFd FailingStep::createTemporary(std::string& pattern, std::error_code& ec) {
    // No file is made and pattern keeps its placeholder form.
    if (fails(Step::createTemporary)) {
        ec = error();
        return {};
    }
    return ForwardingFileOperations::createTemporary(pattern, ec);
}

std::error_code FailingStep::write(int fd, std::string_view text) {
    // Nothing reaches the file, not even a part of text. With Step::write and
    // std::errc::no_space_on_device, each write returns that error while createTemporary before it
    // succeeds.
    if (fails(Step::write)) {
        return error();
    }
    return ForwardingFileOperations::write(fd, text);
}

std::error_code FailingStep::sync(int fd) {
    // What was written before stays in the file; only the flush is skipped.
    if (fails(Step::sync)) {
        return error();
    }
    return ForwardingFileOperations::sync(fd);
}

std::error_code FailingStep::close(UniqueFd& fd) {
    // The real close comes first, whatever step is to fail, or the descriptor would stay open. Its
    // own result is given up only when close is the failing step.
    const std::error_code closed = ForwardingFileOperations::close(fd);
    return fails(Step::close) ? error() : closed;
}

std::error_code FailingStep::rename(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
    // Neither path is touched: from still exists and to keeps its old content.
    if (fails(Step::rename)) {
        return error();
    }
    return ForwardingFileOperations::rename(from, to);
}

UniqueFd CountedOpens::openForReading(const std::filesystem::path& file, struct stat& status,
                                      std::error_code& ec) {
    // Counted before the outcome is known, so a failed open counts as well.
    ++opens_;
    return ForwardingFileOperations::openForReading(file, status, ec);
}

} // namespace pelmar::testing
