// A small file that is read whole again and again, on a descriptor kept open.
//
// The kernel generates a /proc text anew on every read from offset 0, so a
// reading costs one pread instead of an open, a read and a close. The
// descriptor is opened at the first reading and opened again only after a
// reading failed.
#pragma once

#include "watched_files.h"

#include <string>

namespace pelmar::linuxsys {

class KeptFile {
public:
    explicit KeptFile(std::string path) : path_(std::move(path)) {}

    // The whole content into buffer (replacing what it held); false, with
    // the buffer emptied, when the file cannot be opened or read even after
    // opening it again.
    bool read(std::string& buffer);

    const std::string& path() const { return path_; }

private:
    bool open();
    bool readOpen(std::string& buffer);

    std::string path_;
    UniqueFd file_;
    std::string space_; // what pread reads into, as large as the largest text yet
};

} // namespace pelmar::linuxsys
