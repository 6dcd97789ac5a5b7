// The default simulated machine's pages read as words: every display text of every device's page
// (controllers, host bus adapters and the devices below them) at levels 0 and 3, expanded with the
// English string table the server serves, leaves no text key behind, and the labels a storage
// administrator looks at first read as such.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "LIBKVTCOMMON/src/StringTables.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceDetails.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "platform/src/NamedLock.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/Golden.h"

namespace {

using servicestest::InFreshProcess;

// Splits at every `separator` outside "[...]".
std::vector<std::string> SplitOutsideBrackets(const std::string& text,
                                              const std::string& separator) {
    std::vector<std::string> parts(1);
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') ++depth;
        if (text[i] == ']') --depth;
        if (depth == 0 && text.compare(i, separator.size(), separator) == 0) {
            parts.emplace_back();
            i += separator.size() - 1;
            continue;
        }
        parts.back() += text[i];
    }
    return parts;
}

std::string UnescapeHTML(std::string text) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""}, {"&#x27;", "'"},
        {"&#x2F;", "/"}, {"&#x25;", "%"}, {"&#x7C;", "|"},  {"&#x24;", "$"},
        {"&#x5B;", "["}, {"&#x5D;", "]"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : kEntities)
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + 1))
            text.replace(at, std::string(entity).size(), character);
    return text;
}

// A display text in words, as the page shows it: "KEY|p1|p2" takes the table's text with {1}, {2}
// ... replaced (parameters beyond the text's places, such as a trailing device id, are dropped); a
// parameter "[...]" is a display text of its own, "LABEL" and an id stand for that device's label,
// and a parameter that is a key of the table reads as its text ("ATTR_VALUE_PROTOCOL_SAS"); an
// inline template "<0strip> / <1stripe>" places parameters 0, 1 .... A text that is no key reads as
// itself. "||" separates the messages of a status list only: elsewhere it is an empty parameter.
class TextExpander {
public:
    TextExpander(const KVTCOMMON::StringTable& table,
                 std::function<std::string(const std::string&)> label)
        : table_(table), label_(std::move(label)) {}

    std::string ExpandList(const std::string& text) const {
        std::string joined;
        for (const std::string& item : SplitOutsideBrackets(text, "||"))
            joined += (joined.empty() ? "" : "; ") + Expand(item);
        return joined;
    }

    std::string Expand(const std::string& text) const {
        const std::vector<std::string> fields = SplitOutsideBrackets(text, "|");
        std::vector<std::string> params;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            const std::string& field = fields[i];
            if (field == "LABEL" && i + 1 < fields.size())
                params.push_back(label_(fields[++i]));
            else if (field.size() >= 2 && field.front() == '[' && field.back() == ']')
                params.push_back(Expand(field.substr(1, field.size() - 2)));
            else
                params.push_back(Lookup(field, UnescapeHTML(field)));
        }
        const std::string& key = fields[0];
        auto found = table_.Find(key);
        if (found != table_.End()) return Place(found->second, params, "{", "}", 1);
        if (key.find("<0") != std::string::npos) return PlaceTemplate(key, params);
        return UnescapeHTML(key);  // a name, with the id it links to
    }

private:
    std::string Lookup(const std::string& key, const std::string& otherwise) const {
        auto found = table_.Find(key);
        return found == table_.End() ? otherwise : found->second;
    }
    static std::string Place(std::string text, const std::vector<std::string>& params,
                             const std::string& open, const std::string& close, std::size_t first) {
        for (std::size_t n = params.size() + 8; n-- > 0;) {
            const std::string place = open + std::to_string(n + first) + close;
            const std::string value = n < params.size() ? params[n] : std::string();
            for (std::size_t at = text.find(place); at != std::string::npos;
                 at = text.find(place, at + value.size()))
                text.replace(at, place.size(), value);
        }
        return text;
    }
    static std::string PlaceTemplate(const std::string& text,
                                     const std::vector<std::string>& params) {
        static const std::regex kPlace("<([0-9])[a-z]*>");
        return Place(std::regex_replace(text, kPlace, "<$1>"), params, "<", ">", 0);
    }

    const KVTCOMMON::StringTable& table_;
    std::function<std::string(const std::string&)> label_;
};

KVTCOMMON::StringTable EnglishTable() {
    KVTCOMMON::StringTable table;
    const std::string content =
        kvt::test::ReadTestFile("htmlroot/strings/HStrings.json", KVT_ROOT_DIR);
    KVTCOMMON::JSONFileHandler(content).Process(table, true);
    return table;
}

std::string LevelZeroLabel(const std::string& id) {
    for (const KVTSAL::DetailsSection& section : KVTSAL::GetDeviceDetails(id, 0, false))
        for (const auto& row : section.second)
            if (row.first == "LABEL") return row.second;
    return id;
}

// "== <label> level n", then per section "[name]" and its rows "key = value", all in words.
std::string PageInWords(const TextExpander& words, const std::string& id, std::int32_t level) {
    std::string text = "== " + words.Expand(LevelZeroLabel(id)) + " (" + id + ") level " +
                       std::to_string(level) + "\n";
    for (const KVTSAL::DetailsSection& section : KVTSAL::GetDeviceDetails(id, level, false)) {
        text += "[" + words.Expand(section.first) + "]\n";
        for (const auto& row : section.second)
            text += words.Expand(row.first) + " = " +
                    (row.first.starts_with("STATUS_MESSAGES_") ? words.ExpandList(row.second)
                                                               : words.Expand(row.second)) +
                    "\n";
    }
    return text;
}

class DefaultMachineTexts : public simtest::SimCommandTest {
protected:
    void SetUp() override { LoadDefaultMachine(&namedLock_); }

    Platform::MemoryNamedLock namedLock_;
};

TEST_F(DefaultMachineTexts, EveryPageReadsAsWords) {
    InFreshProcess([] {
        KVTCOMMON::StorageLibraryModules modules;
        modules.storage = &STORAGEMOD::RegisterOperations;
        KVTCOMMON::SetStorageLibraryModules(modules);
        KVTSAL::RegisterOperations("kvt", false, false, true);
        const KVTCOMMON::StringTable table = EnglishTable();
        ASSERT_FALSE(table.Empty());
        TextExpander words(table, [&](const std::string& id) {
            return TextExpander(table, [](const std::string& inner) { return inner; })
                .Expand(LevelZeroLabel(id));
        });

        auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
        std::string text;
        Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        ASSERT_FALSE(controllers.Empty());
        for (const std::string& adapter : KVTSAL::EnumerateDevices(KVTSAL::kTypeHostBusAdapter))
            controllers.PushBack(adapter);
        for (const std::string& controller : controllers) {
            ASSERT_TRUE(manager.SelectDevice(controller));
            for (const std::int32_t level : {0, 3}) text += PageInWords(words, controller, level);
            for (const char* type :
                 {KVTSAL::kTypeLogicalArray, KVTSAL::kTypeLogicalDrive, KVTSAL::kTypePhysicalDrive,
                  KVTSAL::kTypeStorageEnclosure, KVTSAL::kTypeTapeDrive, KVTSAL::kTypePort,
                  KVTSAL::kTypeCacheManager, KVTSAL::kTypeControllerCache,
                  KVTSAL::kTypeEncryptionManager, KVTSAL::kTypeNvmeSlotDevice})
                for (const std::string& id : KVTSAL::EnumerateDevices(type))
                    for (const std::int32_t level : {0, 3}) text += PageInWords(words, id, level);
        }
        kvt::test::ExpectGolden("default_machine_texts.txt", text);

        // No text key is left in the words (images are named by ICON_ keys and stay).
        const std::regex key("\\b(STR|ATTR|GUI|OPERATION)_[A-Z0-9_]+");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), key);
             it != std::sregex_iterator(); ++it)
            ADD_FAILURE() << "no text for " << it->str();

        // The texts an administrator looks at first.
        for (const char* expected : {
                 "LABEL = 600 GB SAS HDD at port 1I box 1 bay 1\n",
                 "LABEL = Array A (with spare)\n",
                 "LABEL = Logical drive 1\nRAID_LEVEL = RAID 5\nSIZE = 745.06 GiB (800.00 GB)\n",
                 "RAID level = RAID 5\n",
                 "Controller state = OK\nCache status = OK\nBattery status = OK\n",
                 "Ports = 3 (2 internal, 1 external)\n",
                 "Strip / full stripe size = 256 KiB / 512 KiB\n",
                 "Controller temperature = 45 °C\n",
             })
            EXPECT_NE(text.find(expected), std::string::npos) << expected;
    });
}

}  // namespace
