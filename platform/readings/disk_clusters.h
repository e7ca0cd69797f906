// A drive's size as DOS counts it, in clusters of sectors: what function 36h
// reports, and what the fake readings script a drive in.
#pragma once

#include <cstdint>

namespace pelmar {

struct DiskClusters {
    std::uint16_t sectorsPerCluster = 0;
    std::uint16_t availableClusters = 0;
    std::uint16_t bytesPerSector = 0;
    std::uint16_t totalClusters = 0;
};

} // namespace pelmar
