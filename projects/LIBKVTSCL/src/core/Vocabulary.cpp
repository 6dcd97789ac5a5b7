#include "LIBKVTSCL/src/core/Vocabulary.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/core/SharedRoutines.h"
#include "LIBKVTSCL/src/core/VerbTable.h"

namespace KVTSCL_PRIVATE {

namespace {

using Abbreviation = std::pair<std::string_view, std::string_view>;

// In ascending byte order of the short form: each word is tried against every short form in this
// order, and an earlier expansion may change what a later one sees.
constexpr std::array<Abbreviation, 84> kAbbreviations = {{
    {"aa", "arrayaccelerator"},
    {"ad", "alldata"},
    {"as", "allspares"},
    {"au", "allunassigned"},
    {"bp", "backplane"},
    {"ca", "caching"},
    {"cec", "clearencryptionconfig"},
    {"cm", "configurationmode"},
    {"cr", "cacheratio"},
    {"cs", "consolidatespace"},
    {"csp", "clockspeed"},
    {"cst", "clockstretching"},
    {"ctlr", "controller"},
    {"ctrl", "controller"},
    {"del", "delete"},
    {"dp", "discoveryprotocol"},
    {"dpo", "degradedperformanceoptimization"},
    {"dt", "drivetype"},
    {"dwc", "drivewritecache"},
    {"enc", "enclosure"},
    {"eoe", "exitonerror"},
    {"ep", "expandpriority"},
    {"es", "elevatorsort"},
    {"fmk", "foreignmasterkey"},
    {"fmki", "foreignmasterkeyidentifier"},
    {"hm", "hbamode"},
    {"irp", "inconsistencyrepairpolicy"},
    {"lat", "latency"},
    {"ld", "logicaldrive"},
    {"ldl", "logicaldrivelabel"},
    {"len", "length"},
    {"lrc", "least_recent_consumed"},
    {"mk", "masterkey"},
    {"mki", "masterkeyidentifier"},
    {"mnpd", "mnpdelay"},
    {"mp", "modifyparitygroups"},
    {"mro", "most_recent_occurred"},
    {"mrrs", "maxreadrequestsize"},
    {"nbwc", "nobatterywritecache"},
    {"nmk", "newmasterkey"},
    {"npg", "numberparitygroups"},
    {"nt", "numberoftargets"},
    {"oob", "outofband"},
    {"pd", "physicaldrive"},
    {"pim", "parityinitializationmethod"},
    {"ppc", "persistentpolicychange"},
    {"pprl", "portmaxphyratelimit"},
    {"ppto", "postprompttimeout"},
    {"prl", "pciratelimit"},
    {"pssc", "parallelsurfacescancount"},
    {"pt", "passthrough"},
    {"ptv", "plaintextvolume"},
    {"qd", "queuedepth"},
    {"r1wb", "raid1writebuffering"},
    {"rc", "readcache"},
    {"rdc", "readcache"},
    {"rfmk", "resetforeignmasterkey"},
    {"rfmki", "resetforeignmasterkeyidentifier"},
    {"rm", "raidmode"},
    {"rp", "rebuildpriority"},
    {"saen", "surfaceanalysiseventnotify"},
    {"sam", "spareactivationmode"},
    {"sdcp", "seddeletecontrollerpassword"},
    {"si", "sedimport"},
    {"sl", "sanitizelock"},
    {"sm", "survivalmode"},
    {"sn", "serialnumber"},
    {"srto", "sedreverttoofs"},
    {"srtowp", "sedreverttoofswithpsid"},
    {"ss", "stripsize"},
    {"sscp", "sedsetcontrollerpassword"},
    {"ssd", "surfacescandelay"},
    {"ssdn", "sparespindown"},
    {"ssdopo", "ssdoverprovisioningoptimization"},
    {"ssdpd", "ssdphysicaldrive"},
    {"ssm", "surfacescanmode"},
    {"sto", "sedtakeownership"},
    {"sucp", "sedunlockcontrollerpassword"},
    {"td", "tapedrive"},
    {"uhr", "uefihealthreporting"},
    {"vdmdn", "vdmdiscoverynotify"},
    {"wcbt", "writecachebypassthreshold"},
    {"wfcr", "waitforcacheroom"},
    {"x", "exit"},
}};
static_assert(std::is_sorted(kAbbreviations.begin(), kAbbreviations.end(),
                             [](const Abbreviation& a, const Abbreviation& b) {
                                 return a.first < b.first;
                             }));

constexpr std::array<std::string_view, 17> kCaseKeeping = {
    "logicaldrivelabel",
    "file",
    "curpassword",
    "password",
    "spassword",
    "masterkey",
    "foreignmasterkey",
    "resetforeignmasterkey",
    "question",
    "answer",
    "osname",
    "ctrlpassword",
    "newmasterkey",
    "psid",
    "masterkeyidentifier",
    "foreignmasterkeyidentifier",
    "resetforeignmasterkeyidentifier",
};

constexpr std::array<std::string_view, 10> kSecretParameters = {
    "password",  "curpassword",  "spassword",        "ctrlpassword",
    "masterkey", "newmasterkey", "foreignmasterkey", "resetforeignmasterkey",
    "psid",      "answer",
};

constexpr char kMask[] = "********";

constexpr std::array<std::string_view, 45> kFlagWords = {
    "forced",
    "reenable",
    "shorthand",
    "detail",
    "failpd",
    "disablepd",
    "clearconfigdata",
    "clearnvram",
    "killconfig",
    "config",
    "enableeraseddrive",
    "stoperase",
    "erase",
    "instantsecureerase",
    "status",
    "summary",
    "view",
    "ssdinfo",
    "nvmeslots",
    "cacheerrorhandling",
    // Also a parameter: "show erasepattern" alone is answered with the patterns.
    "erasepattern",
    "pdrescan",
    "ldrefresh",
    "consolidatespace",
    "lockup",
    "override",
    "pdctrlinfo",
    "unlockvolumes",
    "exitonerror",
    "startrebuild",
    "ofaready",
    "outofband",
    "expanderminimumscanduration",
    "debugtoken",
    "manufacturingdata",
    "masterkeyidentifier",
    "newmasterkey",
    "foreignmasterkeyidentifier",
    "resetforeignmasterkeyidentifier",
    "get",
    "importcert",
    "invalidate",
    "validate",
    "info",
    "security",
};

constexpr std::array<std::string_view, 138> kParameterNames = {
    "answer",
    "arrayaccelerator",
    "autoraid",
    "autospares",
    "bootcontroller",
    "ctrlpassword",
    "ctrlpasswdstate",
    "bootvolume",
    "cacheratio",
    "action",
    "caching",
    "cachelinesize",
    "capfile",
    "configurationmode",
    "port",
    "datald",
    "degradedperformanceoptimization",
    "drives",
    "drivewritecache",
    "drivetype",
    "duration",
    "usage",
    "elevatorsort",
    "encryption",
    "localkeymanagermode",
    "mixedvolumes",
    "encryptplaintext",
    "erasepattern",
    "expandpriority",
    "expanderminimumscanduration",
    "file",
    "mode",
    "transfersize",
    "immediate",
    "fwlock",
    "hbamode",
    "i2caddress",
    "inconsistencyrepairpolicy",
    "masterkey",
    "latency",
    "led",
    "ssdbrisklane",
    "ssdiobypass",
    "logicaldrivelabel",
    "maxlureadcmds",
    "maxluwritecmds",
    "mnpdelay",
    "modifyparitygroups",
    "maxreadrequestsize",
    "nobatterywritecache",
    "newarray",
    "numberparitygroups",
    "outofband",
    "clockspeed",
    "clockstretching",
    "initeids",
    "smbustype",
    "smbuschannel",
    "vdmdiscoverynotify",
    "ssdoverprovisioningoptimization",
    "curpassword",
    "parityinitializationmethod",
    "password",
    "portmode",
    "rightphys",
    "replacemissingspares",
    "spassword",
    "plaintextvolume",
    "postprompttimeout",
    "question",
    "queuedepth",
    "writecachebypassthreshold",
    "raid",
    "raid1writebuffering",
    "readcache",
    "rebuildpriority",
    "number",
    "resettype",
    "ris",
    "sectors",
    "sep",
    "zoningsep",
    "unrestricted",
    "sepzoning",
    "size",
    "spareactivationmode",
    "sparetype",
    "spares",
    "sparespindown",
    "ssdrpt",
    "stripsize",
    "stripesize",
    "parallelsurfacescancount",
    "surfacescandelay",
    "surfacescanmode",
    "surfaceanalysiseventnotify",
    "type",
    "user",
    "suser",
    "raidmode",
    "volatileencryptionkeys",
    "volatileencryptionkeyaction",
    "waitforcacheroom",
    "writepolicy",
    "xml",
    "zip",
    "logs",
    "view",
    "masterkeycache",
    "readpdctrlinfo",
    "retrycnt",
    "retryinterval",
    "keymanagerauthentication",
    "preservedata",
    "powermode",
    "survivalmode",
    "exitonerror",
    "rebuildmode",
    "clearstats",
    "dcacheerrorhandling",
    "icacheerrorhandling",
    "portmaxphyratelimit",
    "length",
    "cdb",
    "sanitizelock",
    "drivernotify",
    "discoveryprotocol",
    "numberoftargets",
    "psid",
    "foreignmasterkey",
    "resetforeignmasterkey",
    "sedencryption",
    "certificateslot",
    "uefihealthreporting",
    "persistentpolicychange",
    "nvmeslots",
    "validate",
    "pciratelimit",
};

constexpr std::array<std::string_view, 17> kTargetTypeWords = {
    "controller", "physicaldrive",    "logicaldrive", "sep",      "enclosure", "array",
    "zoningsep",  "ssdphysicaldrive", "tapedrive",    "target",   "view",      "exitonerror",
    "outofband",  "backplane",        "version",      "security", "nvmeslots",
};

template <std::size_t N>
bool InList(const std::array<std::string_view, N>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The full word of a short form; the text itself when it is none.
std::string FullWord(const std::string& text) {
    for (const Abbreviation& abbreviation : kAbbreviations)
        if (text == abbreviation.first) return std::string(abbreviation.second);
    return text;
}

bool StartsWith(const std::string& text, std::string_view start) {
    return text.compare(0, start.size(), start) == 0;
}

// A value that is exactly the short form (plain, or quoted: the closing quote last) becomes the
// full word, quotes dropped; never for a label or a case-keeping value. The value counts only
// when the first "=" + short form (or, without one, "=\"" + short form) of the word ends it.
void ExpandValue(std::string& word, const Abbreviation& abbreviation) {
    const std::string_view text(word);
    const std::string_view shortForm = abbreviation.first;
    const bool endsPlain = text.size() > shortForm.size() && text.ends_with(shortForm) &&
                           text[text.size() - shortForm.size() - 1] == '=';
    const bool endsQuoted =
        text.size() > shortForm.size() + 2 && text.back() == '"' &&
        text.substr(text.size() - shortForm.size() - 1, shortForm.size()) == shortForm &&
        text.substr(text.size() - shortForm.size() - 3, 2) == "=\"";
    if (!endsPlain && !endsQuoted) return;  // the usual case: no search needed
    const auto firstAt = [&](std::string_view lead) {
        for (std::size_t at = text.find(lead); at != std::string_view::npos;
             at = text.find(lead, at + 1))
            if (text.substr(at + lead.size(), shortForm.size()) == shortForm) return at;
        return std::string_view::npos;
    };
    std::size_t at = firstAt("=");
    bool matches =
        at != std::string_view::npos && endsPlain && at == text.size() - shortForm.size() - 1;
    if (at == std::string_view::npos) {
        at = firstAt("=\"");
        matches =
            at != std::string_view::npos && endsQuoted && at == text.size() - shortForm.size() - 3;
    }
    if (!matches) return;
    const std::string name = FullWord(word.substr(0, at));
    if (name == "logicaldrivelabel" || IsCaseKeepingParameter(name)) return;
    word = name + "=" + std::string(abbreviation.second);
}

}  // namespace

bool IsCommandWord(const std::string& word) {
    const VerbRow* row = FindGrammarRow(word);
    return row != nullptr && (row->word == VerbWord::kCommand || row->word == VerbWord::kRefused);
}

bool IsFlagWord(const std::string& word) {
    return InList(kFlagWords, word);
}

bool IsParameterName(const std::string& word) {
    return InList(kParameterNames, word);
}

bool IsTargetTypeWord(const std::string& word) {
    return InList(kTargetTypeWords, word);
}

bool IsCaseKeepingParameter(const std::string& name) {
    return InList(kCaseKeeping, name);
}

bool IsSecretParameter(const std::string& name) {
    return InList(kSecretParameters, name);
}

std::vector<std::string> SecretParameterNames() {
    std::vector<std::string> names(kSecretParameters.begin(), kSecretParameters.end());
    for (const Abbreviation& abbreviation : kAbbreviations)
        if (IsSecretParameter(std::string(abbreviation.second)))
            names.emplace_back(abbreviation.first);
    return names;
}

std::string MaskSecretValues(const std::string& line) {
    std::string masked;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            masked += line[i++];
            continue;
        }
        // One word, as the tokenizer sees it: a quoted run belongs to it.
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
            if (line[end] == '"') {
                const std::size_t close = line.find('"', end + 1);
                end = close == std::string::npos ? line.size() : close + 1;
            } else {
                ++end;
            }
        }
        const std::string word = line.substr(i, end - i);
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos && equals + 1 < word.size() &&
            IsSecretParameter(FullWord(Common::ToLower(word.substr(0, equals)))))
            masked += word.substr(0, equals + 1) + kMask;
        else
            masked += word;
        i = end;
    }
    return masked;
}

std::string ExpandAbbreviations(const std::string& line) {
    std::string text = line;
    std::replace(text.begin(), text.end(), '\t', ' ');
    const std::size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos) text.erase(0, first);

    std::string result;
    int arrayCounter = 0;
    bool firstWord = true;
    for (std::string word : SplitString(text, /*keepQuotes=*/true, ' ')) {
        if (Common::ToLower(word) == "array")
            ++arrayCounter;
        else
            arrayCounter = arrayCounter == 1 ? 2 : 0;

        const std::size_t equals = word.find('=');
        const std::string name = FullWord(Common::ToLower(word.substr(0, equals)));
        if (IsCaseKeepingParameter(name) && equals != std::string::npos)
            word = Common::ToLower(word.substr(0, equals)) + word.substr(equals);
        else
            word = Common::ToLower(word);
        // A label follows "array"; a verb there means the label is missing.
        if (arrayCounter == 2 && word != "all" && !word.empty() && !IsCommandWord(word))
            word = Common::ToUpper(word);
        // Every word, the one after a device keyword too: "pd as" selects the spares.
        for (const Abbreviation& abbreviation : kAbbreviations) {
            if (word == abbreviation.first) {
                word = std::string(abbreviation.second);
            } else if (StartsWith(word, abbreviation.first) &&
                       word.size() > abbreviation.first.size() &&
                       word[abbreviation.first.size()] == '=') {
                word.replace(0, abbreviation.first.size(), abbreviation.second);
            }
            ExpandValue(word, abbreviation);
        }

        if (!firstWord) result += ' ';
        result += word;
        firstWord = false;
    }
    return result;
}

bool TargetNamesGroup(const std::string& line) {
    for (const std::string& word : SplitAtWhiteSpace(line)) {
        if (IsCommandWord(word)) return false;
        if (word.find("all") != std::string::npos || word.find("port=") != std::string::npos ||
            word.find("status=") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace KVTSCL_PRIVATE
