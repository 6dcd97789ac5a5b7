// The string tables and their files, the interface languages, and files opened beneath a folder.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LIBKVTCOMMON/src/FilesBeneath.h"
#include "LIBKVTCOMMON/src/Language.h"
#include "LIBKVTCOMMON/src/StringTables.h"
#include "platform/src/Services.h"
#include "platform/src/SettingsRegistry.h"

namespace {

using namespace KVTCOMMON;

// A folder of its own for a test, removed with everything in it when the object goes out of scope.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kvt-strings-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    // The name may contain subfolders, which are created first. Binary mode keeps the given bytes
    // as they are, and the temporary stream closes at the end of its statement, so the file is
    // complete when the path is returned.
    std::string Write(const std::string& name, const std::string& content) const {
        const std::string path = path_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::string ToJSON(const StringTable& table) {
    Common::OutputStreamToBuffer out;
    EXPECT_TRUE(WriteStringTableJSON(table, out));
    return out.GetString();
}

// Each line of the text is a form the reader must take or drop by itself: a dropped line does not
// stop the ones after it from being read.
TEST(StringTableFile, EntryForms) {
    StringTable table;
    table.Insert("STR_OLD", "old");
    JSONFileHandler handler(
        "\xEF\xBB\xBF{\r\n"
        "\"STR_A\":\"plain \\\"q\\\" \\\\n\",\r\n"
        "\"STR_B\" : [12, \"indexed, with comma\"],\n"
        "\"STR_C\":[no close\n"
        "no colon line\n"
        "\"STR_LAST_STRING_SENTINEL\":\"x\",\n"
        "\"STR_OLD\":\"new\",\n"
        "\"STR_BAD\":\"\xFF\"\n"
        "}");
    EXPECT_TRUE(handler.Process(table, true));
    EXPECT_EQ(table["STR_A"], "plain \"q\" \n");  // \\n: a backslash and n, then a line feed
    EXPECT_EQ(table["STR_B"], "indexed, with comma");
    // The unclosed array drops STR_C, and the sentinel key never becomes an entry although its
    // line is well formed.
    EXPECT_FALSE(table.Contains("STR_C"));
    EXPECT_FALSE(table.Contains("STR_LAST_STRING_SENTINEL"));
    EXPECT_EQ(table["STR_OLD"], "new");
    // The byte FF cannot occur in UTF-8, so it is read as the replacement character U+FFFD, which
    // is EF BF BD in UTF-8.
    EXPECT_EQ(table["STR_BAD"], "\xEF\xBF\xBD");

    // A language file replaces only.
    JSONFileHandler language("{\n\"STR_A\":\"ersetzt\",\n\"STR_NEW\":\"x\"\n}\n");
    // With false, a key the table lacks is passed over: STR_A is replaced and STR_NEW is not
    // added.
    language.Process(table, false);
    EXPECT_EQ(table["STR_A"], "ersetzt");
    EXPECT_FALSE(table.Contains("STR_NEW"));
    EXPECT_FALSE(JSONFileHandler("").Process(table, true));
}

TEST(StringTableFile, WrittenAsValidJSONAndReadBack) {
    StringTable table;
    table.Insert("STR_Q", "say \"hi\"\nnext\ttab\\n");
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the e of esc would become part of the escape.
    table.Insert("STR_CTL", std::string("bell\x07") + "esc\x1b");
    const std::string json = ToJSON(table);
    // Entries come out in key order, so STR_CTL precedes STR_Q although it was inserted later, and
    // the last one has no comma after it.
    EXPECT_EQ(json,
              "{\n\"STR_CTL\":\"bell\\u0007esc\\u001b\",\n"
              "\"STR_Q\":\"say \\\"hi\\\"\\nnext\\ttab\\\\n\"\n}");
    StringTable back;
    JSONFileHandler(json).Process(back, true);
    // The table's backslash and n are written with the backslash doubled, and reading turns that
    // sequence into a line feed, so this one text does not survive the round trip.
    EXPECT_EQ(back["STR_Q"], "say \"hi\"\nnext\ttab\n");  // the documented \\n asymmetry
    EXPECT_EQ(ToJSON(StringTable()), "{\n}");
}

// The packed table reads a file as the map does, and written under an overlay it gives what the
// map with the overlay's entries applied gives.
TEST(StringTableFile, PackedTableMatchesTheMap) {
    // The keys are out of order, STR_D is given twice and the closing brace is missing, so packing
    // has to sort, drop a duplicate and end at the end of the text.
    const std::string file =
        "\xEF\xBB\xBF{\r\n"
        "\"STR_B\" : [12, \"indexed, with comma\"],\n"
        "\"STR_A\":\"plain \\\"q\\\"\",\r\n"
        "\"STR_C\":[no close\n"
        "\"STR_LAST_STRING_SENTINEL\":\"x\",\n"
        "\"STR_D\":\"first\",\n"
        "\"STR_D\":\"second\",\n"
        "\"STR_F\":\"tail\"";
    // Invalid bytes widen a line past what it takes in the file: the rest is packed aside.
    const std::string widened = "{\n\"STR_W\":\"\xFF\xFF\xFF\xFF\xFF\",\n" + file.substr(3);
    // substr(3) above cuts off the byte order mark so that the new line can come first. Its five
    // FF bytes become three bytes each: key and text then need 5 + 15 = 20 bytes, while the whole
    // line takes 17 in the file. The empty content checks that both tables report the same
    // failure.
    for (const std::string& content : {file, widened, std::string("")}) {
        StringTable map;
        const bool mapRead = JSONFileHandler(content).Process(map, true);
        PackedStringTable packed;
        EXPECT_EQ(packed.Load(content), mapRead);
        EXPECT_EQ(packed.Size(), map.Size());
        EXPECT_EQ(ToJSON(map), [&] {
            Common::OutputStreamToBuffer out;
            WriteStringTableJSON(packed, StringTable(), out);
            return out.GetString();
        }());
        for (const auto& [key, text] : map) EXPECT_EQ(packed.Find(key), text) << key;
        EXPECT_FALSE(packed.Find("STR_C").has_value());
        EXPECT_FALSE(packed.Find("STR_LAST_STRING_SENTINEL").has_value());
        // The empty content has no entries, so the checks on particular keys below cannot apply to
        // it.
        if (map.Empty()) continue;
        EXPECT_EQ(packed.Find("STR_D"), "second");
        // Index 0 is the smallest key, not the first one read: the contents begin with STR_B or
        // STR_W.
        EXPECT_EQ(packed.At(0).key, "STR_A");

        // A language file replaces base keys only; an updates file may add: before, between and
        // after the base keys.
        StringTable overlay;
        // The packed table is only consulted for which keys exist; the replacements go into the
        // overlay. STR_D is in the base and is taken, STR_E is not and is left out, which gives
        // the size of 1.
        JSONFileHandler("{\n\"STR_D\":\"ersetzt\",\n\"STR_E\":\"neu\"\n}\n")
            .Process(packed, overlay);
        EXPECT_EQ(overlay.Size(), 1u);
        overlay.Insert("STR_0", "before");
        overlay.Insert("STR_E", "between");
        overlay.Insert("STR_Z", "after");
        // The expected result is built the plain way, by inserting the overlay's entries over a
        // copy of the map, and the merged output must equal it byte for byte.
        StringTable merged = map;
        for (const auto& [key, text] : overlay) merged.Insert(key, text);
        Common::OutputStreamToBuffer out;
        WriteStringTableJSON(packed, overlay, out);
        EXPECT_EQ(out.GetString(), ToJSON(merged));
    }
}

// Whatever order a file gives its keys in, the packed table holds them in key order, a key given
// again with its last text: in order, reversed, one key out of place (early, late), a key again
// after others, a key that is another's prefix.
TEST(StringTableFile, PackedTableOrdersAnyFile) {
    // The letters keep the expected order easy to see: the fifth file must end as A again, B last,
    // C 3, which is three entries from five lines.
    const std::vector<std::vector<std::pair<std::string, std::string>>> files = {
        {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}},
        {{"D", "4"}, {"C", "3"}, {"B", "2"}, {"A", "1"}},
        {{"Z", "26"}, {"A", "1"}, {"B", "2"}, {"C", "3"}},
        {{"A", "1"}, {"C", "3"}, {"D", "4"}, {"B", "2"}, {"E", "5"}},
        {{"A", "first"}, {"B", "2"}, {"C", "3"}, {"A", "again"}, {"B", "last"}},
        {{"AB", "long"}, {"A", "short"}, {"ABC", "longer"}, {"AB", "long again"}},
    };
    for (const auto& lines : files) {
        std::string content = "{\n";
        for (const auto& [key, text] : lines) content += "\"" + key + "\":\"" + text + "\",\n";
        content += "}\n";
        SCOPED_TRACE(content);
        StringTable map;
        // Insert overwrites, so the map keeps the last text of a repeated key and serves as the
        // model for both order and content.
        for (const auto& [key, text] : lines) map.Insert(key, text);
        PackedStringTable packed;
        ASSERT_TRUE(packed.Load(content));
        ASSERT_EQ(packed.Size(), map.Size());
        // The map is walked in key order while i counts along, so At(i) is checked to be the entry
        // of the same rank.
        std::size_t i = 0;
        for (const auto& [key, text] : map) {
            EXPECT_EQ(packed.At(i).key, key);
            EXPECT_EQ(packed.At(i).text, text);
            EXPECT_EQ(packed.Find(key), text);
            ++i;
        }
        // AA is in none of the files but sorts between A and AB, so the search has to end between
        // entries and must not accept a key that merely begins alike.
        EXPECT_FALSE(packed.Find("AA").has_value());
    }
}

// The first two lines are exact inverses. StripQuotes drops the blanks, comma and line feed
// outside a pair of quotes, but a text with a single quote comes back unchanged.
TEST(StringTableFile, EscapingRoundTrip) {
    EXPECT_EQ(EscapeText("a\\b\"c\rd\ne\tf"), "a\\\\b\\\"c\\rd\\ne\\tf");
    EXPECT_EQ(UnescapeText("a\\\\b\\\"c\\rd\\ne\\tf"), "a\\b\"c\rd\ne\tf");
    EXPECT_EQ(StripQuotes("  \"x\" ,\n"), "x");
    EXPECT_EQ(StripQuotes("one \" only"), "one \" only");
}

// An updates file may add keys, and it is read in the code page given to Open. Lines are dropped
// for a lower-case key, a space or hyphen in the key, no key, an empty value (bare or quoted) or
// no comma, so that two entries remain.
TEST(UpdatesFile, CodePageKeysAndValues) {
    TempFolder folder;
    const std::string path = folder.Write(
        "updates.csv",
        "STR_CAFE,\"Caf\xE9\"\r\nSTR_A,plain\\tvalue\nlower_key,x\nSTR X,x\nSTR-X,x\n,x\n"
        "STR_EMPTY,\nSTR_Q,\"\"\nab\n");
    StringTable table;
    table.Insert("STR_A", "old");
    CSVFileHandler handler(path);
    ASSERT_TRUE(handler.Open(1252));
    EXPECT_TRUE(handler.Process(table));
    // E9 is é in code page 1252 and becomes the two bytes C3 A9 in UTF-8.
    EXPECT_EQ(table["STR_CAFE"], "Caf\xC3\xA9");
    EXPECT_EQ(table["STR_A"], "plain\tvalue");
    EXPECT_EQ(table.Size(), 2u);

    const std::string russian = folder.Write("ru.csv", "STR_RU,\xCF\xF0\xE8\n");
    CSVFileHandler ru(russian);
    // The same kind of file under code page 1251: CF F0 E8 are three Cyrillic letters, each two
    // bytes long in UTF-8.
    ASSERT_TRUE(ru.Open(1251));
    ru.Process(table);
    EXPECT_EQ(table["STR_RU"], "\xD0\x9F\xD1\x80\xD0\xB8");  // При

    CSVFileHandler missing(folder.Path() + "/none.csv");
    EXPECT_FALSE(missing.Open(1252));
    // After a failed Open, Process reports failure as well.
    EXPECT_FALSE(missing.Process(table));
}

TEST(StringTableFiles, ReloadReadsBeneathTheStringsFolder) {
    TempFolder folder;
    // The root ends in two slashes on purpose: the strings folder lies beside the last named
    // component, however many slashes follow it.
    const std::string root = folder.Path() + "/HTML/KVT1//";
    folder.Write("HTML/strings/HStrings.json", "{\n\"STR_H\":\"h\"\n}\n");
    folder.Write("HTML/strings/MStrings.json", "{\n\"STR_M\":\"m\"\n}\n");
    EXPECT_EQ(GetStringsFolder(root), folder.Path() + "/HTML/strings");
    // An entry no file supplies shows that a reload empties the tables first and does not merely
    // add to them.
    GetStringTables().hReply.Insert("stale", "x");
    ReloadStringTables(root);
    EXPECT_EQ(GetStringTables().hBase.Find("STR_H"), "h");
    EXPECT_EQ(GetStringTables().m["STR_M"], "m");
    EXPECT_TRUE(GetStringTables().hReply.Empty());
    StringTable table;
    // A name that climbs out with .. loads nothing and leaves the table empty.
    LoadStringTable(table, root, "../HTML/strings/HStrings.json");
    EXPECT_TRUE(table.Empty());
    // The tables are shared by the whole process, so they are put back to empty for the tests that
    // follow.
    GetStringTables() = StringTables();
}

// Missing and Refused are kept apart: Missing says that nothing is there, Refused that the name
// leads out of the folder, through a link, or to something that is neither a file nor a folder.
TEST(FilesBeneath, OnlyBelowTheFolderAndNeverThroughALink) {
    TempFolder folder;
    folder.Write("outside", "secret");
    folder.Write("root/file.txt", "content");
    std::filesystem::create_directories(folder.Path() + "/root/dir");
    std::filesystem::create_symlink(folder.Path() + "/outside", folder.Path() + "/root/link");
    std::filesystem::create_symlink(folder.Path(), folder.Path() + "/root/dirlink");
    ::mkfifo((folder.Path() + "/root/fifo").c_str(), 0600);
    const std::string root = folder.Path() + "/root";

    const BeneathFile file = ReadBeneath(root, "file.txt");
    EXPECT_EQ(file.kind, BeneathKind::File);
    EXPECT_EQ(file.content, "content");
    EXPECT_GT(file.modifiedTime, 0);
    EXPECT_EQ(ReadBeneath(root, "dir").kind, BeneathKind::Folder);
    // The empty name stands for the folder itself.
    EXPECT_EQ(ReadBeneath(root, "").kind, BeneathKind::Folder);
    EXPECT_EQ(ReadBeneath(root, "none").kind, BeneathKind::Missing);
    // A path that goes on below a regular file names nothing, so it is Missing and not Refused.
    EXPECT_EQ(ReadBeneath(root, "file.txt/x").kind, BeneathKind::Missing);
    // dir\..\file.txt would stay inside the folder if backslashes were separators, and it is
    // refused all the same. The fifo has no writer, so a plain blocking open for reading would
    // hang the test here.
    for (const char* refused : {"../outside", "/etc/passwd", "link", "dirlink/outside",
                                "dir/../../outside", "dir\\..\\file.txt", "fifo"}) {
        SCOPED_TRACE(refused);
        const BeneathFile r = ReadBeneath(root, refused);
        EXPECT_EQ(r.kind, BeneathKind::Refused);
        EXPECT_TRUE(r.content.empty());
    }
    // The length 10 keeps the zero byte and the x in the name. Without it the string would end at
    // the zero byte and name the existing file.txt.
    EXPECT_EQ(ReadBeneath(root, std::string("file.txt\0x", 10)).kind, BeneathKind::Refused);
}

// Lookups go on beneath whatever folder the path names now, not one looked in before.
TEST(FilesBeneath, AFolderReplacedUnderItsPathIsTheOneLookedIn) {
    TempFolder folder;
    folder.Write("root/old.txt", "old");
    const std::string root = folder.Path() + "/root";
    EXPECT_EQ(ReadBeneath(root, "old.txt").content, "old");
    EXPECT_EQ(ReadBeneath(root, "new.txt").kind, BeneathKind::Missing);

    // The old folder lives on under another name with old.txt still in it. A lookup through a
    // descriptor kept from before would find old.txt and miss new.txt.
    std::filesystem::rename(root, folder.Path() + "/before");
    folder.Write("root/new.txt", "new");
    EXPECT_EQ(ReadBeneath(root, "old.txt").kind, BeneathKind::Missing);
    EXPECT_EQ(ReadBeneath(root, "new.txt").content, "new");

    std::filesystem::remove_all(root);
    EXPECT_EQ(ReadBeneath(root, "new.txt").kind, BeneathKind::Missing);
    folder.Write("root", "a file where the folder was");
    // With a regular file at the folder's path, even the empty name is Missing: there is no folder
    // to look in.
    EXPECT_EQ(ReadBeneath(root, "new.txt").kind, BeneathKind::Missing);
    EXPECT_EQ(ReadBeneath(root, "").kind, BeneathKind::Missing);
}

// A name found missing is answered so again only while nothing can have put it there: every
// change that makes the path name something is seen by the next look.
TEST(FilesBeneath, AMissingNameKeptIsSeenOnceSomethingIsThere) {
    using FolderChange = std::function<void(const TempFolder&, const std::string&)>;
    namespace fs = std::filesystem;
    // Each change makes x appear in its own way, and kind is what the next look must then answer.
    // The change gets the test's folder and the path that is looked in.
    const struct {
        const char* what;
        FolderChange change;
        BeneathKind kind;
    } cases[] = {
        {"a file written",
         [](const TempFolder& t, const std::string&) { t.Write("a/root/x", "1"); },
         BeneathKind::File},
        {"a folder made",
         [](const TempFolder&, const std::string& root) { fs::create_directory(root + "/x"); },
         BeneathKind::Folder},
        {"a link made",
         [](const TempFolder& t, const std::string& root) {
             // The link's target exists, yet the answer must change from Missing to Refused, not
             // to Folder.
             fs::create_symlink(t.Path(), root + "/x");
         },
         BeneathKind::Refused},
        {"a file renamed in",
         [](const TempFolder& t, const std::string& root) {
             // The file is written outside the folder first, so the rename is the only thing that
             // happens inside it. The hard link below is made the same way.
             fs::rename(t.Write("elsewhere", "1"), root + "/x");
         },
         BeneathKind::File},
        {"a hard link made",
         [](const TempFolder& t, const std::string& root) {
             fs::create_hard_link(t.Write("elsewhere", "1"), root + "/x");
         },
         BeneathKind::File},
        {"the folder replaced",
         [](const TempFolder& t, const std::string& root) {
             // The folder that was looked in is moved away whole, and x is written into a new one
             // under the same path. Nothing is ever added to the old folder.
             fs::rename(root, t.Path() + "/old");
             t.Write("a/root/x", "1");
         },
         BeneathKind::File},
        {"a folder above replaced",
         [](const TempFolder& t, const std::string&) {
             // Here only the parent is renamed. The looked-in folder itself does not change, but
             // the path no longer leads to it.
             fs::rename(t.Path() + "/a", t.Path() + "/old");
             t.Write("a/root/x", "1");
         },
         BeneathKind::File},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string root = folder.Path() + "/a/root";
        fs::create_directories(root);
        // Asking for x again gives a kept answer the chance to be used, and y in between makes
        // sure that a second name does not disturb the first.
        for (const char* name : {"x", "x", "y", "x"})
            EXPECT_EQ(LookBeneath(root, name).kind, BeneathKind::Missing);
        c.change(folder, root);
        EXPECT_EQ(LookBeneath(root, "x").kind, c.kind);
        // The change concerned x alone, so y must still be missing.
        EXPECT_EQ(LookBeneath(root, "y").kind, BeneathKind::Missing);
        // Through a link to the folder: looked in every time.
        const std::string link = folder.Path() + "/link";
        // The folder's own path may go through a link; links are refused only in what is looked up
        // beneath it.
        fs::create_symlink(root, link);
        EXPECT_EQ(LookBeneath(link, "z").kind, BeneathKind::Missing);
        folder.Write("a/root/z", "1");
        EXPECT_EQ(LookBeneath(link, "z").kind, BeneathKind::File);
    }
}

// What a child in mount and user namespaces of its own found where a folder was mounted over the
// path of a folder whose missing name was kept: "" when each look answered as the files are, else
// the look that did not, "skip: ..." when the namespaces cannot be had.
std::string LooksAcrossAMount(const std::string& root, const std::string& source,
                              const std::string& target) {
    // The pipe carries the child's finding back. The work is done in a forked child so that the
    // test process keeps its own namespaces and the mount disappears with the child.
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Reports and ends the child, so it never returns. _exit skips the exit handlers and the
        // stream buffers copied from the parent. For an empty text nothing is written, and the
        // parent sees just the end of the pipe.
        auto say = [&](const std::string& what) {
            (void)!::write(channel[1], what.data(), what.size());
            ::_exit(0);
        };
        // The ids are read before unshare: in a new user namespace without a mapping they would
        // read as the overflow id.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        // The user namespace is what gives an unprivileged process the rights to make the mount
        // namespace and mount in it.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            say("skip: no user and mount namespaces (" + std::to_string(errno) + ")");
        auto put = [](const std::string& file, const std::string& text) {
            std::ofstream(file) << text;
        };
        // The kernel accepts a gid_map from an unprivileged process only after setgroups has been
        // denied, so this comes first.
        put("/proc/self/setgroups", "deny");
        // Maps id 0 inside to the user's own id outside, for a range of one: user 1000 gives "0
        // 1000 1".
        put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        // Turns propagation off for the whole tree, so the bind mount below stays within this
        // namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            say("skip: mounts stay shared (" + std::to_string(errno) + ")");
        // Two looks, so that the missing name can be kept before the mount hides the folder.
        for (int n = 0; n < 2; ++n)
            if (LookBeneath(root, "x").kind != BeneathKind::Missing) say("x before the mount");
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            say("skip: no bind mount (" + std::to_string(errno) + ")");
        if (LookBeneath(root, "x").kind != BeneathKind::File) say("x after the mount");
        // Watched anew on what the path names now: a name added there is seen.
        for (int n = 0; n < 2; ++n)
            if (LookBeneath(root, "y").kind != BeneathKind::Missing) say("y after the mount");
        // This writes through the path and so lands in the mounted folder, not in the one hidden
        // under it.
        put(root + "/y", "1");
        if (LookBeneath(root, "y").kind != BeneathKind::File) say("y added after the mount");
        say("");
    }
    ::close(channel[1]);
    // The parent's write end had to be closed first, or the read below would never see the end of
    // the pipe.
    std::string said;
    char buffer[256];
    // Reading until the end before waiting means the child cannot be left blocked on a full pipe.
    // An interrupted read is tried again.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit status decides whether the text counts: a child that crashed without writing would
    // otherwise look like success, which is the empty text.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "the child failed";
}

// A folder mounted over the folder, or over a folder above it, makes the path name another folder
// without an event any watch sees: a name kept as missing is looked for again there. The mounts
// are made in a namespace of the test's own, which a user without privileges may make.
TEST(FilesBeneath, AMissingNameKeptIsLookedForAgainOnceAFolderIsMountedOver) {
    // Both rows make a/root/x appear: other/x with other mounted on a/root, and other/root/x with
    // other mounted on a, where root is then the mounted folder's own.
    const struct {
        const char* what;
        const char* over;     // the folder mounted over, below the test's folder
        const char* written;  // what the mounted folder holds
    } cases[] = {
        {"over the folder", "a/root", "other/x"},
        {"over a folder above", "a", "other/root/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string root = folder.Path() + "/a/root";
        std::filesystem::create_directories(root);
        folder.Write(c.written, "1");
        const std::string said =
            LooksAcrossAMount(root, folder.Path() + "/other", folder.Path() + "/" + c.over);
        // GTEST_SKIP returns from the test, so the remaining row is not tried either.
        if (said.starts_with("skip: ")) GTEST_SKIP() << said;
        EXPECT_EQ(said, "");
    }
}

// The two directions fall back differently: an unknown code gives index 0, which is the entry sy,
// while an index outside the table gives en. Codes are matched by case, so EN is unknown.
TEST(Languages, Table) {
    EXPECT_EQ(LanguageToIndex("es"), 3);
    EXPECT_EQ(LanguageToIndex("EN"), 0);
    EXPECT_EQ(LanguageToIndex(""), 0);
    EXPECT_EQ(IndexToLanguage(1), "en");
    EXPECT_EQ(IndexToLanguage(12), "en");
    EXPECT_EQ(IndexToLanguage(-1), "en");
    EXPECT_EQ(IndexToLanguage(0), "sy");
    EXPECT_EQ(IndexToLanguage(9), "ru");
    EXPECT_EQ(LanguageToStringKey("sy"), "STR_LANGUAGE_SYSTEM");
    EXPECT_EQ(LanguageToStringKey("xx"), "");
    EXPECT_EQ(StringKeyToLanguage("STR_LANGUAGE_CHINESE"), "zh");
    EXPECT_EQ(StringKeyToLanguage("STR_LANGUAGE_KOREAN"), "");
}

// Clears the three locale variables for a test and restores them afterwards, so that results do
// not depend on the machine's own locale.
class ScopedEnvironment {
public:
    ScopedEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The flag tells an unset variable from one set to an empty text, which lets the
            // destructor unset the former again. A string must not be built from the null pointer.
            saved_.emplace_back(value != nullptr, value != nullptr ? value : "");
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (std::size_t i = 0; i < 3; ++i) {
            if (saved_[i].first)
                ::setenv(kNames[i], saved_[i].second.c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<bool, std::string>> saved_;
};

// The variables are set from the weakest to the strongest, each overriding the one before: LANG,
// then LC_MESSAGES, then LC_ALL.
TEST(Languages, LocaleFromTheEnvironment) {
    ScopedEnvironment environment;
    EXPECT_EQ(GetLocaleLanguage(), "en");
    ::setenv("LANG", "pt_BR.UTF-8", 1);
    EXPECT_EQ(GetLocaleLanguage(), "pt");
    ::setenv("LC_MESSAGES", "ko_KR.UTF-8", 1);
    // The strongest variable alone decides. ko is not an offered language, and the answer is en,
    // not the pt that LANG still holds.
    EXPECT_EQ(GetLocaleLanguage(), "en");
    ::setenv("LC_ALL", "ja_JP@x", 1);
    EXPECT_EQ(GetLocaleLanguage(), "ja");
    ::setenv("LC_ALL", "sy", 1);
    // sy is in the language table but is not a language a locale can name, so it falls back to en
    // as well.
    EXPECT_EQ(GetLocaleLanguage(), "en");
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(GetLocaleLanguage(), "en");
}

TEST(Languages, StoredPreference) {
    Platform::SettingsRegistry registry;
    // Makes the local registry the one the language functions use until the end of the test.
    Platform::ScopedServices services({.registry = &registry});
    EXPECT_EQ(GetPreferredLanguage(), "");
    ASSERT_TRUE(registry.SetDwordSetting(kLanguageSettingsKey, kPreferredLanguageValue, 9));
    EXPECT_EQ(GetPreferredLanguage(), "ru");
    // 9 is the last valid index. A stored 10 counts as no preference and does not become en, as
    // IndexToLanguage would make it.
    registry.SetDwordSetting(kLanguageSettingsKey, kPreferredLanguageValue, 10);
    EXPECT_EQ(GetPreferredLanguage(), "");
    // As a signed 32-bit number this is -1, so it checks the lower bound as well as the upper.
    registry.SetDwordSetting(kLanguageSettingsKey, kPreferredLanguageValue, 0xFFFFFFFFu);
    EXPECT_EQ(GetPreferredLanguage(), "");
    registry.SetSetting(kLanguageSettingsKey, kPreferredLanguageValue, "9");
    EXPECT_EQ(GetPreferredLanguage(), "");  // a text is not the 32-bit value
    ASSERT_TRUE(StorePreferredLanguage("de"));
    EXPECT_EQ(GetPreferredLanguage(), "de");

    // The state is shared by the process: it is copied here, reset for the checks, and put back at
    // the end.
    const LanguageState saved = GetLanguageState();
    GetLanguageState() = LanguageState();
    ChoosePreferredLanguage("de");  // the stored one: nothing changes
    EXPECT_FALSE(GetLanguageState().preferredChanged);
    // fr differs from the stored de, so the choice is recorded in the state and flagged as a
    // change.
    ChoosePreferredLanguage("fr");
    EXPECT_TRUE(GetLanguageState().preferredChanged);
    EXPECT_EQ(GetLanguageState().preferred, "fr");
    GetLanguageState() = saved;
}

}  // namespace
