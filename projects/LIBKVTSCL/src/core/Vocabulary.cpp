#include "LIBKVTSCL/src/core/Vocabulary.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/SecretNames.h"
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

constexpr char kMask[] = "********";

// Parts of a word that say a secret follows, however the rest of it is spelt.
constexpr std::array<std::string_view, 6> kSecretHints = {"pass", "pwd",    "psid",
                                                          "key",  "answer", "secret"};

// Words that bring a secret to a line whose verb takes none of its own: a log-in before the
// command (user= with its password=) and the settings that ask for a controller password.
constexpr std::array<std::string_view, 3> kSecretBringers = {"user", "unlockvolumes",
                                                             "keymanagerauthentication"};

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

bool IsKnownWord(const std::string& word) {
    return IsParameterName(word) || IsFlagWord(word) || IsCommandWord(word) ||
           IsTargetTypeWord(word) || IsCaseKeepingParameter(word);
}

// The edits (a letter left out, added, changed, or two swapped) that turn a into b, counted up
// to limit + 1.
std::size_t SpellingDistance(std::string_view a, std::string_view b, std::size_t limit) {
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// A name (before "=" or ":") whose value the user meant as a secret: a secret parameter (or
// its short form), or, when it is no word the engine knows, one spelt nearly like a secret
// parameter or holding a part that says so ("passwd", "masterky", "mypin-key").
bool NamesSecret(const std::string& typed) {
    const std::string name = FullWord(Common::ToLower(typed));
    if (name.empty()) return false;
    if (IsSecretParameter(name)) return true;
    if (IsKnownWord(name)) return false;
    for (const std::string_view hint : kSecretHints)
        if (name.find(hint) != std::string::npos) return true;
    for (const std::string_view word : KVTCOMMON::SecretWords()) {
        const std::size_t allowed = word.size() <= 5 ? 1 : 2;
        if (SpellingDistance(name, word, allowed) <= allowed) return true;
    }
    return false;
}

bool IsLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Where a word's name ends and where its value begins: at its first "=", else at a ":" typed for
// it (a drive list's colons follow an "="); in a word holding neither, at the first character
// that is no letter or digit ("password;Abc", "masterkey-Abc"), when the name before it is a
// secret's, or right after a secret word it begins with ("passwordAbc"). No joint: the whole word
// is its name.
struct WordJoint {
    std::size_t nameEnd = std::string::npos;
    std::size_t valueBegin = std::string::npos;
};

WordJoint SecretJoint(const std::string& word) {
    const std::size_t joint = word.find_first_of("=:");
    if (joint != std::string::npos) return {joint, joint + 1};
    std::size_t at = 0;
    while (at < word.size() && IsLetterOrDigit(word[at])) ++at;
    if (at > 0 && at < word.size() && NamesSecret(word.substr(0, at))) return {at, at + 1};
    const std::string lower = Common::ToLower(word);
    if (IsKnownWord(FullWord(lower))) return {};
    for (const std::string_view secret : KVTCOMMON::SecretWords())
        if (lower.size() > secret.size() && lower.compare(0, secret.size(), secret) == 0)
            return {secret.size(), secret.size()};
    return {};
}

// Where the word beginning at i ends, as the tokenizer sees it: a quoted run belongs to it.
std::size_t WordEnd(const std::string& line, std::size_t i) {
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
        if (line[end] == '"') {
            const std::size_t close = line.find('"', end + 1);
            end = close == std::string::npos ? line.size() : close + 1;
        } else {
            ++end;
        }
    }
    return end;
}

// Where a line's verb begins (npos without one), and whether the line takes a secret after it:
// its verb's row says so, or a word after it names a secret or brings one (kSecretBringers).
struct SecretPlace {
    std::size_t verb = std::string::npos;
    bool takesSecret = false;
};

SecretPlace FindSecretPlace(const std::string& line) {
    SecretPlace place;
    for (std::size_t i = line.find_first_not_of(" \t"); i < line.size();
         i = line.find_first_not_of(" \t", WordEnd(line, i))) {
        const std::string word = line.substr(i, WordEnd(line, i) - i);
        const std::string name = word.substr(0, SecretJoint(word).nameEnd);
        const std::string full = FullWord(Common::ToLower(name));
        if (place.verb == std::string::npos) {
            if (!OpensCommand(full)) continue;
            place.verb = i;
            const VerbRow* row = FindVerbRow(full);
            // A help line only searches the words it is given.
            if (row != nullptr && row->alone == VerbAlone::kFirstWord) break;
            place.takesSecret = row != nullptr && row->secret;
        } else if (NamesSecret(name) || InList(kSecretBringers, full)) {
            place.takesSecret = true;
        }
        if (place.takesSecret) break;
    }
    return place;
}

// Whether a word the engine may read as the value of a secret's name follows position at: a
// word it does not know, or a lone "=" or ":" before one.
bool ValueWordFollows(const std::string& line, std::size_t at) {
    const std::size_t next = line.find_first_not_of(" \t", at);
    if (next == std::string::npos) return false;
    const std::string word = line.substr(next, WordEnd(line, next) - next);
    return word.find_first_not_of("=:") == std::string::npos ||
           !IsKnownWord(FullWord(Common::ToLower(word.substr(0, SecretJoint(word).nameEnd))));
}

}  // namespace

std::vector<SecretSpan> FindSecretSpans(const std::string& line) {
    std::vector<SecretSpan> spans;
    const SecretPlace place = FindSecretPlace(line);
    // A secret name written without its value ("password Abc", "password= Abc"): the next word
    // is the value, unless it is a word of the engine's own.
    bool valueFollows = false;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t end = WordEnd(line, i);
        const std::string word = line.substr(i, end - i);
        // "password = Abc": the mark standing alone still joins the name to the next word.
        if (valueFollows && word.find_first_not_of("=:") == std::string::npos) {
            i = end;
            continue;
        }
        const WordJoint joint = SecretJoint(word);
        const std::string name = word.substr(0, joint.nameEnd);
        const bool hasValue = joint.valueBegin < word.size();
        // A word the engine reads: a name of its own, alone or joined to its value by "=".
        const bool readable = IsKnownWord(FullWord(Common::ToLower(name))) &&
                              (joint.nameEnd >= word.size() || word[joint.nameEnd] == '=');
        const bool strayPlace = place.takesSecret && i > place.verb;
        // In a secret's place, a word that only looks like a secret's name ("Sed!Key2026x") with
        // no value after it is the value itself.
        const bool secret =
            NamesSecret(name) &&
            !(strayPlace && !hasValue && !IsSecretParameter(FullWord(Common::ToLower(name))) &&
              !ValueWordFollows(line, end));
        // A word in the place of a secret that the engine cannot read is masked whole, whatever
        // it holds: typed without its name ("login user=crypto Abc"), under a name the engine
        // does not know ("Pw-With=Equals9") or joined to one otherwise ("psid-Abc"), any part of
        // it may be the secret.
        std::size_t valueBegin = std::string::npos;
        if ((valueFollows || strayPlace) && !readable)
            valueBegin = i;
        else if (secret && hasValue)
            valueBegin = i + joint.valueBegin;
        if (valueBegin != std::string::npos) {
            // The engine quotes with '"' only, but a user may quote a value with blanks in it
            // with "'": all of it up to the closing mark is the value.
            if (line[valueBegin] == '\'' && line.find('\'', valueBegin + 1) >= end) {
                const std::size_t close = line.find('\'', valueBegin + 1);
                end = close == std::string::npos
                          ? line.size()
                          : std::min(line.size(), line.find_first_of(" \t", close));
            }
            spans.push_back({valueBegin, end - valueBegin});
        }
        valueFollows = secret && !hasValue;
        i = end;
    }
    return spans;
}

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
    return KVTCOMMON::IsSecretName(name);
}

std::string MaskSecretValues(const std::string& line) {
    std::string masked;
    std::size_t from = 0;
    for (const SecretSpan& span : FindSecretSpans(line)) {
        masked.append(line, from, span.begin - from);
        masked += kMask;
        from = span.begin + span.length;
    }
    masked.append(line, from, std::string::npos);
    return masked;
}

std::string MaskWordOfLine(const std::string& line, const std::string& word) {
    if (word.empty()) return word;
    const std::vector<SecretSpan> spans = FindSecretSpans(line);
    for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1))
        for (const SecretSpan& span : spans)
            if (at < span.begin + span.length && span.begin < at + word.size()) return kMask;
    return MaskSecretValues(word);
}

std::vector<std::string> SecretValues(const std::string& line) {
    std::vector<std::string> values;
    for (const SecretSpan& span : FindSecretSpans(line)) {
        std::string value = line.substr(span.begin, span.length);
        // What the engine quotes of a quoted value is its text.
        if (!value.empty() && value.front() == '"') value.erase(0, 1);
        if (!value.empty() && value.back() == '"') value.pop_back();
        if (!value.empty() && value.front() == '\'') value.erase(0, 1);
        if (!value.empty() && value.back() == '\'') value.pop_back();
        // A value of several words, or a word masked whole ("Pw-With=Equals9"), may reach an error
        // one part at a time.
        // A part that is a word of the engine's own ("password") gives nothing away.
        if (value.find_first_of(" =:") != std::string::npos)
            for (std::size_t from = 0; from < value.size();) {
                const std::size_t to = std::min(value.find_first_of(" =:", from), value.size());
                std::string part = value.substr(from, to - from);
                if (!part.empty() && !IsKnownWord(FullWord(Common::ToLower(part))))
                    values.push_back(std::move(part));
                from = to + 1;
            }
        values.push_back(std::move(value));
    }
    return values;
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
