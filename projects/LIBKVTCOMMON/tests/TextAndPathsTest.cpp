/*
 * Pins down the exact results of the text splitting, replacing and path helpers, edge cases
 * included. The helpers work on the text of a path alone, so the expected parts follow from where
 * separators and dots stand, even for odd inputs. The last test builds on the earlier ones: it
 * derives the expected HTML root from the running program's path with GetParentPath, whose results
 * the table of paths fixes first.
 */
#include "LIBKVTCOMMON/src/Paths.h"
#include "LIBKVTCOMMON/src/TextConversions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMON/src/DebugLog.h"

namespace {

using namespace KVTCOMMON;

// Copies the pieces into a std::vector so that they can be compared with the literal lists below.
std::vector<std::string> Split(const std::string& text, const std::string& delimiter) {
    const Common::vector<std::string> pieces = SplitString(text, delimiter);
    return std::vector<std::string>(pieces.begin(), pieces.end());
}

TEST(SplitString, KeepsEmptyPiecesAndTheRest) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Split("/GetDevices.json?PN0=a&PV0=1", "?"), (V{"/GetDevices.json", "PN0=a&PV0=1"}));
    EXPECT_EQ(Split("a??b", "?"), (V{"a", "", "b"}));
    EXPECT_EQ(Split("a?", "?"), (V{"a", ""}));
    EXPECT_EQ(Split("", "?"), (V{""}));
    EXPECT_EQ(Split("abc", "?"), (V{"abc"}));
    EXPECT_EQ(Split("a::b::", "::"), (V{"a", "b", ""}));
    EXPECT_EQ(Split("abc", ""), (V{"abc"}));  // an empty delimiter never loops
}

// The search resumes after the inserted text. With "a" replaced by "aa", three matches give six
// letters; searching the inserted text again would never end. An empty search text changes
// nothing.
TEST(ReplaceAll, GoesOnBehindEachReplacement) {
    std::string text = "aaa";
    ReplaceAll(text, "a", "aa");
    EXPECT_EQ(text, "aaaaaa");
    text = "a\\b\\";
    ReplaceAll(text, "\\", "\\\\");
    EXPECT_EQ(text, "a\\\\b\\\\");
    text = "abab";
    ReplaceAll(text, "ab", "");
    EXPECT_EQ(text, "");
    text = "abc";
    ReplaceAll(text, "", "x");
    EXPECT_EQ(text, "abc");
}

// One path with the result expected from each of the six helpers, in the order in which the loop
// checks them.
struct PathCase {
    const char* path;
    const char* parent;
    const char* directory;
    const char* extension;
    const char* fileName;
    const char* withoutExtension;
    const char* stripped;
};

// Without a separator the helpers differ: for "index.htm" the parent is the whole text, while the
// directory and the file name are empty.
TEST(Paths, PartsOfAPath) {
    const PathCase cases[] = {
        {"folder/index.htm", "folder", "folder/", ".htm", "index.htm", "index", "folder/index.htm"},
        {"folder/sub/", "folder/sub", "folder/sub/", "", "", "", "folder/sub"},
        {"index.htm", "index.htm", "", ".htm", "", "", "index.htm"},
        // The only dot in a folder: the extension runs to the end, the name keeps all of itself.
        {"/a.b/name", "/a.b", "/a.b/", ".b/name", "name", "name", "/a.b/name"},
        {"/a.b/longer-name", "/a.b", "/a.b/", ".b/longer-name", "longer-name", "longer-name",
         "/a.b/longer-name"},
        // A backslash is preferred to a later slash for the parent, a slash for the rest.
        {"C:\\x\\y/z.js", "C:\\x", "C:\\x\\y/", ".js", "z.js", "z", "C:\\x\\y/z.js"},
        {"C:\\Apps\\kvt.exe", "C:\\Apps", "C:\\Apps\\", ".exe", "kvt.exe", "kvt",
         "C:\\Apps\\kvt.exe"},
        {"root/\\//", "root/", "root/\\//", "", "", "", "root"},
        {"", "", "", "", "", "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetParentPath(c.path), c.parent);
        EXPECT_EQ(GetDirectoryPart(c.path), c.directory);
        EXPECT_EQ(GetExtension(c.path), c.extension);
        EXPECT_EQ(GetFileName(c.path), c.fileName);
        EXPECT_EQ(GetFileNameWithoutExtension(c.path), c.withoutExtension);
        EXPECT_EQ(StripTrailingSeparators(c.path), c.stripped);
    }
    EXPECT_EQ(ToBackslashes("a/b\\c/"), "a\\b\\c\\");
    // The result is a zero-based index: the dots of "a.b.c" stand at 1 and 3, and the last one
    // counts.
    EXPECT_EQ(ReverseFind("a.b.c", "."), 3u);
    EXPECT_EQ(ReverseFind("abc", "."), std::string::npos);
}

TEST(Paths, DefaultHTMLRootLiesAboveTheProgramFolder) {
    const std::string program = Common::GetExecutablePath();
    ASSERT_FALSE(program.empty());
    // The first call drops the program's name, the second its folder: "C:\Apps\kvt.exe" gives
    // "C:\Apps", then "C:".
    const std::string prefix = GetParentPath(GetParentPath(program));
    EXPECT_EQ(GetDefaultHTMLRoot(), prefix + "/HTML/KVT1");
    EXPECT_EQ(GetDefaultHTMLRoot("pages/x.htm"), prefix + "/HTML/KVT1/pages/x.htm");
    // A leading slash in the argument is not doubled, and a missing one is supplied, as the line
    // above shows.
    EXPECT_EQ(GetDefaultHTMLRoot("/pages"), prefix + "/HTML/KVT1/pages");
}

}  // namespace
