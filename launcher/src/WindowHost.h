// The launcher's own window: a maximised GTK window around a WebKit view of the start URL.
//
// The view's signals carry the page's requests to the window: its title becomes the caption
// (unless it begins with "http", the page's own address); a page that opens a window gets a new,
// hidden window shown maximised once its page is ready; a page that closes its window ends that
// window (the main one ends the run); the page's requested size and position are applied; a
// navigation of the frame "KVTHiddenFrame" to a URL containing "diskman" starts the program
// $KVT_DISK_TOOL (not waited for).
//
// Built only when WebKitGTK 4.1 is found; otherwise WindowHostBuiltIn() is false and
// RunWindowHost fails at once.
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
