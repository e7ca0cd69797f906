// Paths that lie wholly in places no other user controls. A folder another
// user owns, or may write to, lets that user put a link or a file of their
// choice where ours is looked for: a write through it lands in a file they
// picked, a read takes their text for ours. The rules are those of ssh's
// StrictModes and of the kernel's fs.protected_symlinks:
//   - a folder on the way is owned by root or this user, and neither its
//     group (unless it is this user's private group) nor others may write
//     to it, unless it has the sticky bit (as /tmp has), which keeps others
//     from replacing what is not theirs;
//   - a symbolic link on the way is owned by root or this user, and inside a
//     sticky folder that others may write to, by this user or the folder's
//     owner;
//   - the file at the end is owned by root or this user (fileOwnerTrusted).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>

namespace pelmar {

// A place on a path that another user controls, and how.
struct UntrustedPlace {
    std::filesystem::path place;
    std::string reason; // "is owned by user 65534", "may be written by others", ...

    std::string describe() const { return place.string() + " " + reason; }
};

// What follows when a folder on the way does not exist.
enum class MissingFolders {
    stop,  // the path is given back with the rest unresolved (ec no_such_file_or_directory
           // when more than its last part is missing)
    create // each is made, readable by its owner only, and checked like the rest
};

struct ResolvedPath {
    std::filesystem::path path; // absolute, without links or dot parts
    bool exists = false;        // whether something is there
    struct stat status {};      // of what is there, links not followed
};

// Follows path from the root down as the kernel would, links and ".." parts
// included (a relative path starts at the current folder), checking every
// folder passed and every link followed. The last part may be missing. On a
// place another user controls it fails with permission_denied and fills in
// untrusted; on anything else that stops the walk (a loop of links, a file
// where a folder should be, a folder that cannot be made) with its error.
std::optional<ResolvedPath> resolveTrusted(const std::filesystem::path& path,
                                           MissingFolders missing, std::error_code& ec,
                                           std::optional<UntrustedPlace>& untrusted);

// Whether a file owned by uid may be written or trusted by this process.
bool fileOwnerTrusted(uid_t uid);

// Whether the contents of file, with this owner and these permission bits,
// are this user's alone to change: its owner is trusted, and neither others
// nor a group other than the user's private group may write to it. When not,
// untrusted says why.
bool contentsTrusted(const std::filesystem::path& file, uid_t owner, gid_t group, unsigned mode,
                     std::optional<UntrustedPlace>& untrusted);

// Says on standard error why a file was not read or written, one line
// "pelmar: <what>: <place> <reason>", once per process for each such line.
void reportUntrusted(const std::string& what, const UntrustedPlace& place);

} // namespace pelmar
