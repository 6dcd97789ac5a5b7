// Path texts: the parts of a file path and the default root of the browser files.
//
// Both "/" and "\" count as separators; each function says which it prefers. All take and give
// texts and touch no file.
#pragma once

#include <cstddef>
#include <string>

namespace KVTCOMMON {

// The text before the last "\"; when there is none, before the last "/"; else the path itself.
std::string GetParentPath(const std::string& path);
// Every "/" replaced by "\".
std::string ToBackslashes(const std::string& path);
// The text up to and including the last "/" (else the last "\"); empty without a separator.
std::string GetDirectoryPart(const std::string& path);
// The text from the last "." on, dot included; empty without a dot. The dot may lie in a folder
// name, and then the rest of the path comes with it.
std::string GetExtension(const std::string& path);
// The text after the last "/" (else the last "\"); empty without any separator or when the path
// ends with one.
std::string GetFileName(const std::string& path);
// The file name without its extension; a dot in a folder name is no extension of the file.
std::string GetFileNameWithoutExtension(const std::string& path);
// The path without the run of "/" and "\" at its end.
std::string StripTrailingSeparators(const std::string& path);
// Position of the last occurrence of pattern, std::string::npos when there is none.
std::size_t ReverseFind(const std::string& text, const char* pattern);
// The browser files' root: the folder above the program's folder + "/HTML/KVT1", followed by
// relativePath when it is not empty (with a "/" between them unless it begins with one).
std::string GetDefaultHTMLRoot(const std::string& relativePath = std::string());

}  // namespace KVTCOMMON
