#include "trusted_path.h"

#include <cerrno>
#include <cstdio>
#include <deque>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace pelmar {

namespace {

// As many links as the kernel itself follows before giving up.
constexpr int kMaxLinks = 40;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// The buffer size the account functions ask for, grown while they say it is
// too small.
template <typename Lookup> bool lookUpAccount(Lookup lookup) {
    constexpr std::size_t kLargest = 1 << 20;
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    for (;;) {
        const int result = lookup(buffer);
        if (result != ERANGE || buffer.size() >= kLargest) {
            return result == 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// This user's account name and own group.
struct Account {
    std::string name;
    gid_t group = 0;
};

std::optional<Account> thisUsersAccount() {
    passwd entry{};
    passwd* found = nullptr;
    std::optional<Account> account;
    lookUpAccount([&](std::vector<char>& buffer) {
        const int result = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (result == 0 && found != nullptr) {
            account = Account{entry.pw_name, entry.pw_gid};
        }
        return result;
    });
    return account;
}

// Whether group gid lists nobody but name as a member (or nobody at all).
bool groupListsOnly(gid_t gid, const std::string& name) {
    group entry{};
    group* found = nullptr;
    bool othersListed = false;
    const bool known = lookUpAccount([&](std::vector<char>& buffer) {
        const int result = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
        // The names live in the buffer: read while it is there.
        for (char** member = result == 0 && found != nullptr ? entry.gr_mem : nullptr;
             member != nullptr && *member != nullptr; ++member) {
            othersListed = othersListed || name != *member;
        }
        return result;
    });
    return known && found != nullptr && !othersListed;
}

// Whether an account other than uid has gid as its own group.
bool othersHaveAsOwnGroup(gid_t gid, uid_t uid) {
    // The account list is one cursor for the whole process.
    static std::mutex accountsMutex;
    const std::lock_guard lock(accountsMutex);
    constexpr std::size_t kLargest = 1 << 20;
    std::vector<char> buffer(16384);
    bool found = false;
    ::setpwent();
    while (!found) {
        passwd account{};
        passwd* next = nullptr;
        const int result = ::getpwent_r(&account, buffer.data(), buffer.size(), &next);
        if (result == ERANGE && buffer.size() < kLargest) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (result != 0 || next == nullptr) {
            break;
        }
        found = account.pw_gid == gid && account.pw_uid != uid;
    }
    ::endpwent();
    return found;
}

// Whether gid is this user's private group: the user's own group, listing
// nobody else, and no other account's own group. Many systems give each user
// such a group, with a umask that lets it write; its write permission gives
// nobody else a say.
bool isPrivateGroupOfUser(gid_t gid) {
    const auto account = thisUsersAccount();
    return account && account->group == gid && groupListsOnly(gid, account->name) &&
           !othersHaveAsOwnGroup(gid, ::geteuid());
}

std::string ownedBy(uid_t uid) {
    return "is owned by user " + std::to_string(uid);
}

// Why others may change what a folder or file holds; nullopt when they may
// not. The sticky bit is left to the caller.
std::optional<std::string> writableByOthers(unsigned mode, gid_t group) {
    if ((mode & S_IWOTH) != 0) {
        return "may be written by others";
    }
    if ((mode & S_IWGRP) != 0 && !isPrivateGroupOfUser(group)) {
        return "may be written by group " + std::to_string(group);
    }
    return std::nullopt;
}

std::optional<std::string> folderDistrust(const struct stat& folder) {
    if (!fileOwnerTrusted(folder.st_uid)) {
        return ownedBy(folder.st_uid);
    }
    // In a sticky folder nobody but an entry's owner (and the folder's)
    // may rename or remove it.
    if ((folder.st_mode & S_ISVTX) != 0) {
        return std::nullopt;
    }
    return writableByOthers(folder.st_mode, folder.st_gid);
}

std::optional<std::string> linkDistrust(const struct stat& link, const struct stat& folder) {
    if (!fileOwnerTrusted(link.st_uid)) {
        return "is a link owned by user " + std::to_string(link.st_uid);
    }
    const bool openToAll = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (openToAll && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
        return "is a link in a folder open to all that neither this user nor the folder's "
               "owner owns";
    }
    return std::nullopt;
}

// The walk's place: a folder without links in its path, and its status.
struct Folder {
    fs::path path;
    struct stat status {};
};

bool lookAt(const fs::path& path, struct stat& status, std::error_code& ec) {
    if (::lstat(path.c_str(), &status) != 0) {
        ec = lastError();
        return false;
    }
    return true;
}

// Moves the walk to folder path, which must pass the folder rule.
bool enterFolder(Folder& at, const fs::path& path, const struct stat& status, std::error_code& ec,
                 std::optional<UntrustedPlace>& untrusted) {
    if (const auto why = folderDistrust(status)) {
        untrusted = UntrustedPlace{path, *why};
        ec = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    at.path = path;
    at.status = status;
    return true;
}

bool enterRoot(Folder& at, std::error_code& ec, std::optional<UntrustedPlace>& untrusted) {
    struct stat status {};
    return lookAt("/", status, ec) && enterFolder(at, "/", status, ec, untrusted);
}

} // namespace

bool fileOwnerTrusted(uid_t uid) {
    return uid == 0 || uid == ::geteuid();
}

bool contentsTrusted(const fs::path& file, uid_t owner, gid_t group, unsigned mode,
                     std::optional<UntrustedPlace>& untrusted) {
    std::optional<std::string> why;
    if (!fileOwnerTrusted(owner)) {
        why = ownedBy(owner);
    } else {
        why = writableByOthers(mode, group);
    }
    if (why) {
        untrusted = UntrustedPlace{file, *why};
        return false;
    }
    return true;
}

std::optional<ResolvedPath> resolveTrusted(const fs::path& path, MissingFolders missing,
                                           std::error_code& ec,
                                           std::optional<UntrustedPlace>& untrusted) {
    untrusted.reset();
    ec.clear();
    fs::path start = path;
    if (!start.is_absolute()) {
        start = fs::current_path(ec) / path;
        if (ec) {
            return std::nullopt;
        }
    }
    const fs::path below = start.relative_path();
    std::deque<fs::path> rest(below.begin(), below.end());
    Folder at;
    if (!enterRoot(at, ec, untrusted)) {
        return std::nullopt;
    }
    int links = 0;
    while (!rest.empty()) {
        const fs::path name = rest.front();
        rest.pop_front();
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            // The folder's path holds no links, so its parent is the
            // folder above it on the disk as well.
            const fs::path parent = at.path.parent_path();
            struct stat status {};
            if (!lookAt(parent, status, ec) || !enterFolder(at, parent, status, ec, untrusted)) {
                return std::nullopt;
            }
            continue;
        }
        const fs::path candidate = at.path / name;
        struct stat status {};
        if (::lstat(candidate.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                ec = lastError();
                return std::nullopt;
            }
            if (missing == MissingFolders::stop) {
                if (!rest.empty()) {
                    ec = std::make_error_code(std::errc::no_such_file_or_directory);
                    return std::nullopt;
                }
                return ResolvedPath{candidate, false, {}};
            }
            // Another process may make the same folder meanwhile: whatever
            // is there then is looked at like anything else found.
            if (::mkdir(candidate.c_str(), 0700) != 0 && errno != EEXIST) {
                ec = lastError();
                return std::nullopt;
            }
            if (!lookAt(candidate, status, ec)) {
                return std::nullopt;
            }
        }
        if (S_ISLNK(status.st_mode)) {
            if (const auto why = linkDistrust(status, at.status)) {
                untrusted = UntrustedPlace{candidate, *why};
                ec = std::make_error_code(std::errc::permission_denied);
                return std::nullopt;
            }
            if (++links > kMaxLinks) {
                ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
                return std::nullopt;
            }
            const fs::path target = fs::read_symlink(candidate, ec);
            if (ec) {
                return std::nullopt;
            }
            if (target.is_absolute() && !enterRoot(at, ec, untrusted)) {
                return std::nullopt;
            }
            const fs::path relative = target.relative_path();
            rest.insert(rest.begin(), relative.begin(), relative.end());
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            if (!enterFolder(at, candidate, status, ec, untrusted)) {
                return std::nullopt;
            }
            continue;
        }
        if (!rest.empty()) {
            ec = std::make_error_code(std::errc::not_a_directory);
            return std::nullopt;
        }
        return ResolvedPath{candidate, true, status};
    }
    return ResolvedPath{at.path, true, at.status};
}

void reportUntrusted(const std::string& what, const UntrustedPlace& place) {
    static std::mutex mutex;
    static std::set<std::string> said;
    const std::string line = "pelmar: " + what + ": " + place.describe();
    const std::lock_guard lock(mutex);
    if (said.insert(line).second) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

} // namespace pelmar
