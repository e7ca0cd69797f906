// DOS drive letters. Drive 0 is the current directory. When the Windows
// directory holds a SYSTEM.INI with a [drives] section, that section names
// the directory of every other drive (C=/, D=/home) and a letter it does not
// name stands for nothing; otherwise C: is the readings' first drive
// directory, D: the second, and so on.
#pragma once

#include "disk_clusters.h"
#include "readings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::dos {

// Drive numbers as DOS counts them: 1 is A:, 3 is C:, 26 is Z:.
constexpr unsigned driveC = 3;
constexpr unsigned driveZ = 26;

// The directory the drive stands for; empty for a drive that stands for
// none.
std::optional<std::string> driveDirectory(unsigned driveNumber);

// USER calls this as it dispatches each message: every drive asked about
// while one message is handled (one tick of a sample cycle asks about every
// drive axis) shares one look at SYSTEM.INI, one look at the readings'
// drive directories, and one round of questions to the readings. (A caller that asks without
// dispatching, a test, starts a turn of its own with it.)
void nextTurn();

// DOS calls this before each question about a drive's free space. The first
// of a turn opens the turn's round: it names to the readings, ahead, the
// directories of every drive the turn is expected to ask about, those the
// last turn that asked about drives asked about (or, before any, every drive
// with a directory from this one to Z:), so that they are all asked at once
// and the turn waits one deadline for all of them. The round ends with the
// turn.
void beforeDriveQuestion(unsigned driveNumber);

// The DOS drive number that a key of SYSTEM.INI's [drives] section names:
// a letter, with or without a colon, in either case ("D", "d:"); empty for any
// other key.
std::optional<unsigned> driveNumberOfKey(std::string_view key);

// A file system's size as DOS function 36h reports it: 512-byte sectors,
// the cluster grown by powers of two until the total fits in 16 bits, and
// for a file system too large even for the largest cluster, the counts
// scaled down to 65535 clusters in the same proportion.
DiskClusters dosClusters(const DiskSpace& space);

} // namespace pelmar::dos
