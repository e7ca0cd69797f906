#include "profile.h"

#include "file_replace.h"
#include "trusted_path.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pelmar {

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace

fs::path homeDirectory() {
    if (auto home = environment("HOME")) {
        return *home;
    }
    // No HOME: the account database still knows the home directory.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
        return {};
    }
    return found->pw_dir;
}

namespace {

fs::path lockFileFor(const fs::path& file) {
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return dir / hiddenNameFor(file, ".lock");
}

bool isWritableRequest(std::string_view section, std::optional<std::string_view> key,
                       std::optional<std::string_view> value) {
    return ini::isWritableSection(section) && (!key || ini::isWritableKey(*key)) &&
           (!value || ini::isWritableValue(*value));
}

std::string editedText(std::string_view text, std::string_view section,
                       std::optional<std::string_view> key, std::optional<std::string_view> value) {
    if (!key) {
        return ini::withoutSection(text, section);
    }
    if (!value) {
        return ini::withoutKey(text, section, *key);
    }
    return ini::withValue(text, section, *key, *value);
}

std::optional<ExistingFile> readFile(const fs::path& file) {
    if (file.empty()) {
        return std::nullopt;
    }
    std::error_code ec;
    return readExistingFile(file, ec);
}

std::string sectionName(std::string_view section) {
    const auto first = section.find_first_not_of(" \t");
    const auto last = section.find_last_not_of(" \t");
    std::string name = first == std::string_view::npos
                           ? std::string()
                           : std::string(section.substr(first, last - first + 1));
    std::ranges::transform(name, name.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return name;
}

// A section's lines, shared by the cache and its readers so that a lookup
// copies none of them; null for a section the file does not have.
using SectionLines = std::shared_ptr<const std::string>;

// The sections asked for of the one file read last, kept for as long as the
// file keeps its stamp: the start-up's lookups of one section read and parse
// the file once, and only the section's own lines are kept. A file whose
// stamp is not settled yet is read again at every lookup.
class SectionCache {
public:
    std::optional<SectionLines> find(const fs::path& file, std::string_view section) {
        if (file != file_ || !stamp_ || !stamp_->isSettled() || stampOf(file.string()) != *stamp_) {
            return std::nullopt;
        }
        const auto found = sections_.find(sectionName(section));
        if (found == sections_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    void keep(const fs::path& file, const FileStamp& stamp, std::string_view section,
              SectionLines body) {
        if (file != file_ || stamp_ != stamp) {
            file_ = file;
            stamp_ = stamp;
            sections_.clear();
        }
        sections_[sectionName(section)] = std::move(body);
    }

private:
    fs::path file_;
    std::optional<FileStamp> stamp_;
    // By the section's name in lower case.
    std::map<std::string, SectionLines> sections_;
};

std::mutex sectionCacheMutex;
SectionCache sectionCache;

// The lines of section in file, from the cache when the file is as it was.
// nullopt: no file that could be read.
std::optional<SectionLines> sectionOf(const fs::path& file, std::string_view section) {
    const std::lock_guard lock(sectionCacheMutex);
    if (auto cached = sectionCache.find(file, section)) {
        return cached;
    }
    auto existing = readFile(file);
    if (!existing) {
        return std::nullopt;
    }
    // The section is cut out of the file's own text, which is not copied.
    auto body = ini::sectionBody(std::move(existing->text), section);
    SectionLines lines = body ? std::make_shared<const std::string>(std::move(*body)) : nullptr;
    if (existing->stamp.isSettled()) {
        sectionCache.keep(file, existing->stamp, section, lines);
    }
    return lines;
}

// A writer waits this long for a lock another process holds. A holder that
// keeps it longer is stuck (stopped, or hung on its disk); until it lets go,
// the writes that follow, such as the other fields of one dialog, try the
// lock once instead of each waiting again.
constexpr std::chrono::milliseconds kLockPatience{500};

} // namespace

namespace {

fs::path workOutWindowsDirectory() {
    // Only an absolute XDG_CONFIG_HOME counts: a relative one would move the
    // profile with the current directory.
    if (auto config = environment("XDG_CONFIG_HOME"); config && fs::path(*config).is_absolute()) {
        return fs::path(*config) / "pelmar";
    }
    const fs::path home = homeDirectory();
    if (home.empty()) {
        return {};
    }
    return home / ".config" / "pelmar";
}

// What the Windows directory is worked out from: the two variables, as
// their text stood when it was last worked out.
class DirectorySource {
public:
    // Whether the variables still read as they did at the last keep().
    bool unchanged() const {
        return kept_ && same(std::getenv("XDG_CONFIG_HOME"), config_) &&
               same(std::getenv("HOME"), home_);
    }

    // Keeps the variables as they are now. Without HOME the directory comes
    // from the account database, which the process does not own: then
    // nothing is kept, and it is asked again at the next call.
    void keep() {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        kept_ = home != nullptr && *home != '\0';
        config_ = text(config);
        home_ = text(home);
    }

private:
    static std::optional<std::string> text(const char* value) {
        return value == nullptr ? std::nullopt : std::optional<std::string>(value);
    }
    static bool same(const char* value, const std::optional<std::string>& kept) {
        return value == nullptr ? !kept : kept && *kept == value;
    }

    bool kept_ = false;
    std::optional<std::string> config_;
    std::optional<std::string> home_;
};

} // namespace

fs::path windowsDirectory() {
    // Asked at every sample (for SYSTEM.INI's drives) as well as by every
    // profile call. The variables it comes from belong to this process's
    // own environment, which nothing outside the process can change: read
    // at every call, they are compared, without a copy, with their text when
    // the directory was last worked out.
    static std::mutex mutex;
    static DirectorySource source;
    static fs::path directory;
    const std::lock_guard lock(mutex);
    if (!source.unchanged()) {
        // Kept first: a change while the directory is worked out shows at
        // the next call.
        source.keep();
        directory = workOutWindowsDirectory();
    }
    return directory;
}

fs::path profilePath() {
    const fs::path dir = windowsDirectory();
    return dir.empty() ? fs::path() : dir / "WIN.INI";
}

std::optional<std::string> readIniString(const fs::path& file, std::string_view section,
                                         std::string_view key) {
    // No lock: writers rename a complete file into place, so this reads the
    // old file or the new one whole.
    const auto body = sectionOf(file, section);
    if (!body || !*body) {
        return std::nullopt;
    }
    return ini::findValueInBody(**body, key);
}

std::optional<std::vector<IniEntry>> readIniSection(const fs::path& file,
                                                    std::string_view section) {
    // What another user could have put in this file's place, or written
    // into it, is not taken for ours.
    std::error_code ec;
    std::optional<UntrustedPlace> untrusted;
    const auto resolved = resolveTrusted(file, MissingFolders::stop, ec, untrusted);
    const std::string refusal = file.filename().string() + " not read";
    if (!resolved) {
        // Said only when there is a file to refuse: most Windows
        // directories have no SYSTEM.INI.
        if (untrusted && fs::exists(fs::symlink_status(file, ec))) {
            reportUntrusted(refusal, *untrusted);
        }
        return std::nullopt;
    }
    const auto existing = readExistingFile(resolved->path, ec);
    if (!existing) {
        return std::nullopt;
    }
    const FileAttributes& attributes = existing->attributes;
    const FileOwner owner = attributes.owner.value_or(FileOwner{});
    if (!contentsTrusted(resolved->path, owner.uid, owner.gid, attributes.mode, untrusted)) {
        reportUntrusted(refusal, *untrusted);
        return std::nullopt;
    }
    return ini::sectionEntries(existing->text, section);
}

namespace {

// A write refused because a place on the way is another user's: said once
// on standard error, and failed as any write that cannot be made.
std::error_code refusedWrite(const fs::path& file, std::error_code ec,
                             const std::optional<UntrustedPlace>& untrusted) {
    if (untrusted) {
        reportUntrusted(file.filename().string() + " not written", *untrusted);
    }
    return ec;
}

} // namespace

std::error_code writeIniString(const fs::path& file, std::string_view section,
                               std::optional<std::string_view> key,
                               std::optional<std::string_view> value) {
    if (file.empty() || !isWritableRequest(section, key, value)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const bool removing = !key || !value;
    std::error_code ec;
    if (removing && fs::symlink_status(file, ec).type() == fs::file_type::not_found) {
        return {}; // nothing to remove, and no reason to create anything
    }
    // The file's folder, made where missing. It and every folder and link on
    // its way must be out of other users' reach before anything is made or
    // opened in it, the lock file included.
    std::optional<UntrustedPlace> untrusted;
    const auto folder = resolveTrusted(file.has_parent_path() ? file.parent_path() : fs::path("."),
                                       MissingFolders::create, ec, untrusted);
    if (!folder) {
        return refusedWrite(file, ec, untrusted);
    }
    if (!S_ISDIR(folder->status.st_mode)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    // Every writer holds this lock from reading the old file to renaming the
    // new one, so two writers of different keys cannot lose either key.
    const auto lock = FileLock::acquire(lockFileFor(file), kLockPatience, ec);
    if (!lock) {
        return ec;
    }
    // A link stays a link: the file it points to is the one replaced, and
    // the links and folders on the way there are checked like the rest.
    const auto target = resolveTrusted(file, MissingFolders::stop, ec, untrusted);
    if (!target) {
        return refusedWrite(file, ec, untrusted);
    }
    // Under the lock no other writer is at work in the lock's folder: any
    // old temporary file of ours there is left from one that died. A link
    // may lead to a folder the lock does not cover, where nothing is removed.
    if (target->path.parent_path() == folder->path) {
        removeStaleTemporaries(target->path);
    }
    const auto existing = readExistingFile(target->path, ec);
    if (!existing && ec != std::errc::no_such_file_or_directory) {
        return ec; // never replace a file that could not be read
    }
    if (existing && existing->attributes.owner &&
        !fileOwnerTrusted(existing->attributes.owner->uid)) {
        untrusted = UntrustedPlace{
            target->path, "is owned by user " + std::to_string(existing->attributes.owner->uid)};
        return refusedWrite(file, std::make_error_code(std::errc::permission_denied), untrusted);
    }
    if (!existing && removing) {
        return {};
    }
    const std::string text = editedText(existing ? existing->text : "", section, key, value);
    if (existing && text == existing->text) {
        return {};
    }
    FileAttributes attributes;
    if (existing) {
        if ((ec = checkWritable(target->path, existing->attributes))) {
            return ec;
        }
        attributes = existing->attributes;
    }
    return replaceFile(target->path, text, attributes);
}

} // namespace pelmar
