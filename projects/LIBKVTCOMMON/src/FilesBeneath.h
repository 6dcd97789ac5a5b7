// Opening files below a folder and nowhere else: the web server's files, pages and string tables
// come from folders below the program, and a request must never reach past them.
//
// The relative path is resolved beneath the folder (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS): "..", an absolute path or a symbolic link anywhere on the way is refused
// (EXDEV or ELOOP), as is a backslash (EACCES: it is a separator to the pages). Any thread.
// The folder is the one its path names at the call: a few folders are kept open for the next
// lookups as long as their paths go on naming them.
#pragma once

#include <sys/stat.h>

#include <string>

namespace KVTCOMMON {

// An open read-only descriptor (close-on-exec), or -1 with error set to the errno.
int OpenBeneath(const std::string& folder, const std::string& relativePath, int& error);

// What OpenBeneath found at a path.
enum class BeneathKind {
    File,       // a regular file: content and mtime read
    Folder,     // a folder
    Missing,    // nothing there (ENOENT, ENOTDIR)
    Refused,    // outside the folder, through a link, a backslash, not a file or folder
    Unreadable  // there, but could not be read
};

struct BeneathFile {
    BeneathKind kind = BeneathKind::Missing;
    std::string content;         // for a file
    long long modifiedTime = 0;  // seconds since 1970, for a file
    int error = 0;
};

// Opens, inspects and (for a regular file) reads the path beneath the folder, all through one
// descriptor, so what is checked is what is read.
BeneathFile ReadBeneath(const std::string& folder, const std::string& relativePath);

// ReadBeneath, but a name directly in the folder that was found missing before is answered
// missing without a lookup while nothing can have put it there: the kernel tells (inotify) of
// every entry added to, removed from or renamed in the folder, of attributes changed, and of the
// folder or a folder above it moved or removed, and each of these folders must still be the one
// (device, inode) it was (a mount over one tells no watch); the answers go at the first change.
// A folder whose path is not absolute, is "/" or passes a symbolic link is always looked in. For
// paths asked for again and again that name nothing (the web server's commands); one folder at a
// time (another folder's first look sets the watch anew). A kept answer is a reuse of the kind
// "missing file" (Common::Reuse): the verify mode looks again and compares.
BeneathFile LookBeneath(const std::string& folder, const std::string& relativePath);

}  // namespace KVTCOMMON
