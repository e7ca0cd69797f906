// KERNEL and DOS operations on the active system readings.
#include "door.h"
#include "dos.h"
#include "drive_letters.h"
#include "fileapi.h"
#include "readings.h"
#include "windows.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

namespace pelmar {

namespace {

DWORD saturatedDword(std::uint64_t value) {
    return static_cast<DWORD>(std::min<std::uint64_t>(value, std::numeric_limits<DWORD>::max()));
}

} // namespace

} // namespace pelmar

using pelmar::atTheDoor;
using pelmar::readings;

DWORD WINAPI GetTickCount(void) {
    // The low 32 bits: the count wraps after 49.7 days, as it does on Windows.
    return atTheDoor<DWORD>(0,
                            [] { return static_cast<DWORD>(readings().monotonicMilliseconds()); });
}

DWORD WINAPI GetFreeSpace(UINT /*wFlags*/) {
    // There is no banked memory, so GMEM_NOT_BANKED counts the same memory.
    return atTheDoor<DWORD>(
        0, [] { return pelmar::saturatedDword(readings().availableMemoryBytes()); });
}

DWORD WINAPI GlobalCompact(DWORD /*dwMinFree*/) {
    // Nothing is moved or discarded; the answer is the largest free block.
    return atTheDoor<DWORD>(
        0, [] { return pelmar::saturatedDword(readings().largestFreeBlockBytes()); });
}

UINT WINAPI GetNumTasks(void) {
    return atTheDoor<UINT>(
        0, [] { return static_cast<UINT>(std::min(readings().runningTasks(), 0xFFFFu)); });
}

HFILE WINAPI _lcreat(LPCSTR lpPathName, INT /*iAttribute*/) {
    if (lpPathName == nullptr) {
        return HFILE_ERROR;
    }
    return atTheDoor<HFILE>(HFILE_ERROR, [lpPathName] {
        const int fd = readings().createFile(lpPathName);
        if (fd < 0) {
            return HFILE_ERROR;
        }
        // A handle is 16 bits wide; a descriptor beyond it cannot be handed
        // out and is not left open.
        if (fd > std::numeric_limits<HFILE>::max()) {
            readings().closeFile(fd);
            return HFILE_ERROR;
        }
        return static_cast<HFILE>(fd);
    });
}

UINT WINAPI _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes) {
    constexpr UINT failure = static_cast<UINT>(HFILE_ERROR);
    if (hFile < 0 || (lpBuffer == nullptr && uBytes > 0)) {
        return failure;
    }
    return atTheDoor<UINT>(failure, [=] {
        const long written = readings().writeFile(hFile, {lpBuffer, uBytes});
        return written < 0 ? failure : static_cast<UINT>(written);
    });
}

HFILE WINAPI _lclose(HFILE hFile) {
    if (hFile < 0) {
        return HFILE_ERROR;
    }
    return atTheDoor<HFILE>(HFILE_ERROR,
                            [hFile] { return readings().closeFile(hFile) == 0 ? 0 : HFILE_ERROR; });
}

BOOL WINAPI DosGetDiskFreeSpace(BYTE wDrive, DISKFREESPACE* lpFree) {
    if (lpFree == nullptr) {
        return FALSE;
    }
    return atTheDoor<BOOL>(FALSE, [=] {
        pelmar::dos::beforeDriveQuestion(wDrive);
        const auto directory = pelmar::dos::driveDirectory(wDrive);
        const auto space = directory ? readings().diskSpace(*directory) : std::nullopt;
        if (!space) {
            return BOOL{FALSE};
        }
        const auto clusters = pelmar::dos::dosClusters(*space);
        lpFree->sectorsPerCluster = clusters.sectorsPerCluster;
        lpFree->availableClusters = clusters.availableClusters;
        lpFree->bytesPerSector = clusters.bytesPerSector;
        lpFree->totalClusters = clusters.totalClusters;
        return BOOL{TRUE};
    });
}

namespace {

// The DOS drive number of a root "X:\\", or 0 for anything else.
unsigned driveOfRoot(LPCSTR root) {
    if (root == nullptr) {
        return 0;
    }
    const auto letter =
        static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(root[0])));
    if (letter < 'A' || letter > 'Z' || root[1] != ':' || root[2] != '\\' || root[3] != '\0') {
        return 0;
    }
    return letter - 'A' + 1u;
}

// Copies text into a buffer of size bytes, cut to fit with its null.
void copyCut(const std::string& text, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = '\0';
}

} // namespace

BOOL WINAPI GetVolumeInformation(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer,
                                 DWORD nVolumeNameSize, LPDWORD lpVolumeSerialNumber,
                                 LPDWORD lpMaximumComponentLength, LPDWORD lpFileSystemFlags,
                                 LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
    return atTheDoor<BOOL>(FALSE, [&] {
        const unsigned drive = driveOfRoot(lpRootPathName);
        if (drive == 0) {
            return BOOL{FALSE};
        }
        const auto root = pelmar::dos::driveDirectory(drive);
        if (!root) {
            return BOOL{FALSE};
        }
        copyCut(*root, lpVolumeNameBuffer, nVolumeNameSize);
        if (lpVolumeSerialNumber != nullptr) {
            *lpVolumeSerialNumber = 0;
        }
        if (lpMaximumComponentLength != nullptr) {
            *lpMaximumComponentLength = 255;
        }
        if (lpFileSystemFlags != nullptr) {
            *lpFileSystemFlags = 0;
        }
        copyCut(std::string(), lpFileSystemNameBuffer, nFileSystemNameSize);
        return BOOL{TRUE};
    });
}

BOOL WINAPI DosDeleteFile(LPCSTR lpPathName) {
    if (lpPathName == nullptr) {
        return FALSE;
    }
    return atTheDoor<BOOL>(
        FALSE, [lpPathName] { return readings().deleteFile(lpPathName) ? TRUE : FALSE; });
}

FARPROC WINAPI MakeProcInstance(FARPROC lpProc, HINSTANCE /*hInstance*/) {
    // One data segment per process: a procedure needs no instance thunk.
    return lpProc;
}

void WINAPI FreeProcInstance(FARPROC /*lpProc*/) {}
