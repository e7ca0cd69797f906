// The profile's part of the test-only interface: file operations that are
// the system's own except for what a test changes, to make one step of a
// read or a write fail as a full or failing disk would, or to count the
// files the profile opens.
#pragma once

#include "file_operations.h"

#include <atomic>
#include <cstdint>
#include <system_error>
#include <utility>

namespace pelmar::testing {

// Does what the system does; a test's operations override what they change.
class ForwardingFileOperations : public FileOperations {
public:
    UniqueFd openForReading(const std::filesystem::path& file, struct stat& status,
                            std::error_code& ec) override;
    std::error_code readToEnd(int fd, std::string& text, std::size_t expectedSize) override;
    UniqueFd createTemporary(std::string& pattern, std::error_code& ec) override;
    std::error_code write(int fd, std::string_view text) override;
    std::error_code sync(int fd) override;
    std::error_code close(UniqueFd& fd) override;
    std::error_code rename(const std::filesystem::path& from,
                           const std::filesystem::path& to) override;
};

// Operations of the kind given, installed for every profile call while the
// object lives; the system's are installed again when it goes.
template <typename Operations> class Installed final : public Operations {
public:
    template <typename... Args>
    explicit Installed(Args&&... args) : Operations(std::forward<Args>(args)...) {
        installFileOperations(this);
    }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
    ~Installed() override { installFileOperations(nullptr); }
};

// Fails one step of reading a file or of replacing it with error, every time
// it is taken; every other step is the system's. A failed close still closes
// the descriptor.
class FailingStep : public ForwardingFileOperations {
public:
    enum class Step { open, read, createTemporary, write, sync, close, rename };

    FailingStep(Step step, std::errc error) : step_(step), error_(error) {}

    UniqueFd openForReading(const std::filesystem::path& file, struct stat& status,
                            std::error_code& ec) override;
    std::error_code readToEnd(int fd, std::string& text, std::size_t expectedSize) override;
    UniqueFd createTemporary(std::string& pattern, std::error_code& ec) override;
    std::error_code write(int fd, std::string_view text) override;
    std::error_code sync(int fd) override;
    std::error_code close(UniqueFd& fd) override;
    std::error_code rename(const std::filesystem::path& from,
                           const std::filesystem::path& to) override;

private:
    bool fails(Step step) const { return step == step_; }
    std::error_code error() const { return std::make_error_code(error_); }

    Step step_;
    std::errc error_;
};

// Counts the opens for reading the profile asks for, those of missing files
// included: how often it looked at a file rather than at what it kept.
class CountedOpens : public ForwardingFileOperations {
public:
    UniqueFd openForReading(const std::filesystem::path& file, struct stat& status,
                            std::error_code& ec) override;

    std::uint64_t opens() const { return opens_.load(); }

private:
    std::atomic<std::uint64_t> opens_{0};
};

} // namespace pelmar::testing
