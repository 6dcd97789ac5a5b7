// The files through which the launcher hands the start URL on: they hold the access token, so
// only the user may read them and nothing an attacker planted is followed.
#pragma once

#include <sys/types.h>

#include <string>

namespace KVTLAUNCHER {

// Which file a path named when the launcher made it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// Creates path as a new file (never an existing one, never through a symbolic link) with mode
// 0600 and writes text into it; made, when given, receives its identity. False, with the reason
// in error, when that fails; a file that was created but not fully written is removed.
bool WritePrivateFile(const std::string& path, const std::string& text, std::string& error,
                      FileIdentity* made = nullptr);
// Removes path when it is still the file made (never one put in its place since), so that the
// next run may create it again.
void RemovePrivateFile(const std::string& path, const FileIdentity& made);

// The start URL file of a run: made as WritePrivateFile makes a file, and locked (an open file
// description's write lock, which ends with the process) while lock stays open. A file at path
// that a kvt no longer running left (a regular 0600 file of ours with one link, holding one start
// URL line, its lock free) is removed and made anew; any other existing file is left as it is:
// false, with the reason and how to go on in error. From its creation on, an end at once removes
// it (RemoveAtImmediateEnd) until RemoveStartUrlFile.
struct StartUrlFile {
    FileIdentity identity;
    int lock = -1;
};
bool WriteStartUrlFile(const std::string& path, const std::string& text, std::string& error,
                       StartUrlFile& made);
// RemovePrivateFile, then the lock let go.
void RemoveStartUrlFile(const std::string& path, StartUrlFile& made);

// A new 0600 page in runtimeFolder ($XDG_RUNTIME_DIR; when empty or not absolute, a fresh 0700
// folder below /tmp) that sends the browser on to url at once. Its path, or empty with the reason
// in error; made, when given, receives its identity.
std::string WriteLaunchPage(const std::string& runtimeFolder, const std::string& url,
                            std::string& error, FileIdentity* made = nullptr);
// Removes the launch page (and the folder made for it, when one was).
void RemoveLaunchPage(const std::string& path, const std::string& runtimeFolder);

// The run's start file (its URL file or launch page), removed when the process ends at once
// (Common::RunImmediateEndHooks: the verify mode's end, a fatal signal) while it is still the
// file made, with the folder made for a launch page (when runtimeFolder is not usable). Forget
// once the clean end has removed it. One file at a time; a path longer than PATH_MAX is not kept.
void RemoveAtImmediateEnd(const std::string& path, const FileIdentity& made,
                          const std::string& runtimeFolder = std::string());
void ForgetAtImmediateEnd();

}  // namespace KVTLAUNCHER
