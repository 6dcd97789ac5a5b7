#include "LIBKVTCOMMON/src/Paths.h"

#include "COMMON/src/DebugLog.h"

namespace KVTCOMMON {

namespace {

// Position of the last separator, "/" preferred.
std::size_t LastSeparator(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash != std::string::npos ? slash : path.rfind('\\');
}

}  // namespace

std::string GetParentPath(const std::string& path) {
    std::size_t cut = path.rfind('\\');
    if (cut == std::string::npos) cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(0, cut);
}

std::string ToBackslashes(const std::string& path) {
    std::string result = path;
    for (char& c : result)
        if (c == '/') c = '\\';
    return result;
}

std::string GetDirectoryPart(const std::string& path) {
    const std::size_t cut = LastSeparator(path);
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string GetExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string GetFileName(const std::string& path) {
    const std::size_t cut = LastSeparator(path);
    return cut == std::string::npos ? std::string() : path.substr(cut + 1);
}

std::string GetFileNameWithoutExtension(const std::string& path) {
    const std::string name = GetFileName(path);
    // Only a dot inside the name is its extension; one in a folder name would cut past the name.
    const std::size_t extension = GetExtension(path).size();
    return extension <= name.size() ? name.substr(0, name.size() - extension) : name;
}

std::string StripTrailingSeparators(const std::string& path) {
    const std::size_t last = path.find_last_not_of("/\\");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::size_t ReverseFind(const std::string& text, const char* pattern) {
    return pattern == nullptr ? std::string::npos : text.rfind(pattern);
}

std::string GetDefaultHTMLRoot(const std::string& relativePath) {
    std::string root = GetParentPath(GetParentPath(Common::GetExecutablePath())) + "/HTML/KVT1";
    if (!relativePath.empty()) {
        if (relativePath.front() != '/') root += "/";
        root += relativePath;
    }
    return root;
}

}  // namespace KVTCOMMON
