// The files through which the launcher hands the start URL on: they hold the access token, so
// only the user may read them and nothing an attacker planted is followed.
#pragma once

#include <string>

namespace KVTLAUNCHER {

// Creates path as a new file (never an existing one, never through a symbolic link) with mode
// 0600 and writes text into it. False, with the reason in error, when that fails; a file that
// was created but not fully written is removed.
bool WritePrivateFile(const std::string& path, const std::string& text, std::string& error);

// A new 0600 page in runtimeFolder ($XDG_RUNTIME_DIR; when empty or not absolute, a fresh 0700
// folder below /tmp) that sends the browser on to url at once. Its path, or empty with the reason
// in error.
std::string WriteLaunchPage(const std::string& runtimeFolder, const std::string& url,
                            std::string& error);
// Removes the launch page (and the folder made for it, when one was).
void RemoveLaunchPage(const std::string& path, const std::string& runtimeFolder);

}  // namespace KVTLAUNCHER
