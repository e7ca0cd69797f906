// File and volume calls of later Windows that the program uses, kept out
// of windows.h, which offers what Windows 3.0 has.
#pragma once

#include "windows.h"

// The volume information of the drive whose root lpRootPathName names, as
// "C:\\" (a letter, a colon and a backslash). The volume name is the
// directory the letter stands for on this machine ("/", "/home"), cut to
// fit nVolumeNameSize with its null. There is no serial number (0), names
// are up to 255 characters, no flags are set and the file system's name is
// empty. Any pointer may be null. FALSE for another root or a drive that
// stands for nothing.
BOOL WINAPI GetVolumeInformation(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer,
                                 DWORD nVolumeNameSize, LPDWORD lpVolumeSerialNumber,
                                 LPDWORD lpMaximumComponentLength, LPDWORD lpFileSystemFlags,
                                 LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize);
