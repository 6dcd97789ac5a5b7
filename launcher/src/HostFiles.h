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

// A new 0600 page in runtimeFolder ($XDG_RUNTIME_DIR; when empty or not absolute, a fresh 0700
// folder below /tmp) that sends the browser on to url at once. Its path, or empty with the reason
// in error.
std::string WriteLaunchPage(const std::string& runtimeFolder, const std::string& url,
                            std::string& error);
// Removes the launch page (and the folder made for it, when one was).
void RemoveLaunchPage(const std::string& path, const std::string& runtimeFolder);

}  // namespace KVTLAUNCHER
