// The launcher's own window: a maximised GTK window around a WebKit view of the start URL. The
// page's title becomes the caption (unless it begins with "http"); a window the page opens is shown
// maximised once ready; a page closing its window ends it (the main one ends the run); requested
// size and position apply; a navigation of the frame "KVTHiddenFrame" to a URL containing "diskman"
// starts $KVT_DISK_TOOL (not waited for).
// Built only with WebKitGTK 4.1; otherwise WindowHostBuiltIn() is false and RunWindowHost fails at
// once.
#pragma once

#include <string>

namespace KVTLAUNCHER {

bool WindowHostBuiltIn();

// Runs on the calling thread (the first to use GTK) until the main window is closed or
// QuitWindowHost is called. False, with the reason in error, when no window could be opened.
bool RunWindowHost(const std::string& url, std::string& error);
// Ends RunWindowHost from any thread, also when called before the window is up.
void QuitWindowHost();

// Whether a navigation of the named frame to url asks for the disk tool.
bool IsDiskToolNavigation(const std::string& frameName, const std::string& url);
// Whether a page title becomes the window's caption.
bool IsCaptionTitle(const std::string& title);

}  // namespace KVTLAUNCHER
