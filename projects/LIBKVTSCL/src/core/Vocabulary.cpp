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

// The roles a log-in or a password change names: one word each, the password goes after it.
constexpr std::array<std::string_view, 2> kRoleNames = {"user", "suser"};
// The roles' values: what follows one of them in its word, past marks ("crypto,"), may be a
// password.
constexpr std::array<std::string_view, 2> kRoleValues = {"crypto", "user"};

// The case-keeping parameters whose values are shown. Every other one keeps its case because it
// is a secret, so a new parameter of that kind is masked unless it is named here.
constexpr std::array<std::string_view, 7> kShownCaseKeeping = {
    "logicaldrivelabel",
    "file",
    "question",
    "osname",
    "masterkeyidentifier",
    "foreignmasterkeyidentifier",
    "resetforeignmasterkeyidentifier",
};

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
// to limit + 1. b is a word of the engine's: one of 64 letters or more is never near.
std::size_t SpellingDistance(std::string_view a, std::string_view b, std::size_t limit) {
    constexpr std::size_t kLongest = 64;
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit ||
        b.size() >= kLongest)
        return limit + 1;
    // Three rows of the edit table: two back (for a swap), the last and the one being filled.
    std::array<std::size_t, kLongest> before{}, last{}, row{};
    for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            row[j] = std::min(
                {last[j] + 1, row[j - 1] + 1, last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        before = last;
        last = row;
    }
    return last[b.size()];
}

// A byte of a character beyond ASCII (UTF-8).
bool IsOtherByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// The console's secret words (SecretNames.h), listed once.
const std::vector<std::string_view>& SecretWordList() {
    static const std::vector<std::string_view> words = KVTCOMMON::SecretWords();
    return words;
}

// A name (before "=" or ":") whose value the user meant as a secret: a secret parameter (or
// its short form), or, when it is no word the engine knows, one spelt nearly like a secret
// parameter, holding a part that says so ("passwd", "masterky", "mypin-key") or a letter beyond
// ASCII.
bool NamesSecret(const std::string& typed) {
    const std::string name = FullWord(Common::ToLower(typed));
    if (name.empty()) return false;
    if (IsSecretParameter(name)) return true;
    if (IsKnownWord(name)) return false;
    // Other letters may spell a secret's name ("\xEF\xBD\x90assword").
    if (std::any_of(name.begin(), name.end(), IsOtherByte)) return true;
    for (const std::string_view hint : kSecretHints)
        if (name.find(hint) != std::string::npos) return true;
    for (const std::string_view word : SecretWordList()) {
        const std::size_t allowed = word.size() <= 5 ? 1 : 2;
        if (SpellingDistance(name, word, allowed) <= allowed) return true;
    }
    return false;
}

// The length of the secret word a name begins with and goes on after ("passwordabc": 8); 0: none,
// or the name is a word of the engine's.
std::size_t SecretPrefixLength(const std::string& name) {
    if (IsKnownWord(name)) return 0;
    for (const std::string_view secret : SecretWordList())
        if (name.size() > secret.size() && name.compare(0, secret.size(), secret) == 0)
            return secret.size();
    return 0;
}

// The verbs whose lines take a secret and their short forms of three letters or more, listed once.
const std::vector<std::string_view>& SecretVerbSpellings() {
    static const std::vector<std::string_view> spellings = [] {
        std::vector<std::string_view> words;
        for (const VerbRow& row : VerbRows())
            if (row.secret != nullptr) words.emplace_back(row.verb);
        for (const Abbreviation& abbreviation : kAbbreviations) {
            const VerbRow* row = FindVerbRow(abbreviation.second);
            if (row != nullptr && row->secret != nullptr && abbreviation.first.size() >= 3)
                words.push_back(abbreviation.first);
        }
        return words;
    }();
    return spellings;
}

// A verb whose line takes a secret, or (when no word of the engine's) a word of four letters or
// more one edit away from one or from its short form ("logon", "setpaswd", "srtowpp").
bool IsSecretVerb(const std::string& name) {
    if (const VerbRow* row = FindVerbRow(name)) return row->secret != nullptr;
    if (name.size() < 4 || IsKnownWord(name)) return false;
    for (const std::string_view verb : SecretVerbSpellings())
        if (SpellingDistance(name, verb, 1) <= 1) return true;
    return false;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsLetterOrDigit(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9');
}

// The engine's blanks: it splits a line at these only.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The length of what, at line[at], a user reads as a blank and the engine does not: a control
// character, or in UTF-8 a Unicode space or invisible mark (no-break, en to hair, zero-width,
// narrow, ideographic spaces, line and paragraph separators, word joiner, byte-order mark). 0:
// none.
std::size_t LookAlikeBlankAt(const std::string& line, std::size_t at) {
    const auto byte = [&line, at](std::size_t k) -> unsigned {
        return at + k < line.size() ? static_cast<unsigned char>(line[at + k]) : 0U;
    };
    const unsigned b0 = byte(0), b1 = byte(1), b2 = byte(2);
    if ((b0 < 0x20 && b0 != '\t') || b0 == 0x7f) return 1;
    if (b0 == 0xC2 && (b1 == 0x85 || b1 == 0xA0 || b1 == 0xAD)) return 2;
    if (b0 == 0xE1 && ((b1 == 0x9A && b2 == 0x80) || (b1 == 0xA0 && b2 == 0x8E))) return 3;
    if (b0 == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8F) || (b2 >= 0xA8 && b2 <= 0xAF)))
        return 3;
    if (b0 == 0xE2 && b1 == 0x81 && b2 >= 0x9F && b2 <= 0xAF) return 3;
    if ((b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) || (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF))
        return 3;
    return 0;
}

// Where the word beginning at i ends: at the next blank, with lookAlike at the next look-alike
// blank too (the masker's words: what a user sees as words); a double-quoted run belongs to it.
std::size_t WordEnd(const std::string& line, std::size_t i, bool lookAlike) {
    std::size_t end = i;
    while (end < line.size() && !IsBlank(line[end]) &&
           !(lookAlike && LookAlikeBlankAt(line, end) > 0)) {
        if (line[end] == '"') {
            const std::size_t close = line.find('"', end + 1);
            end = close == std::string::npos ? line.size() : close + 1;
        } else {
            ++end;
        }
    }
    return end;
}

// Where the next word of the masker begins, from i on: past blanks of either kind.
std::size_t NextWordBegin(const std::string& line, std::size_t i) {
    while (i < line.size()) {
        const std::size_t blank = IsBlank(line[i]) ? 1 : LookAlikeBlankAt(line, i);
        if (blank == 0) break;
        i += blank;
    }
    return i;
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
    if (const std::size_t prefix = SecretPrefixLength(FullWord(Common::ToLower(word))))
        return {prefix, prefix};
    return {};
}

// The parts of a word that may name something: each run of letters and digits that begins with
// a letter, at the word's start or after any other character ("user=crypto,password=Abc" holds
// user, crypto, password and Abc). Calls part(begin, end) for each in order until it answers true.
template <typename Part>
void ForEachPart(const std::string& word, Part part) {
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (!IsLetter(word[k]) || (k > 0 && IsLetterOrDigit(word[k - 1]))) continue;
        std::size_t end = k;
        while (end < word.size() && IsLetterOrDigit(word[end])) ++end;
        if (part(k, end)) return;
        k = end;
    }
}

// A secret joined to another part of a word, found after the word's name: where in the word its
// value begins, or that the next word is its value (a secret's name ending the word). Whatever
// joins it to the part before ("user=crypto,password=Abc", a no-break space, "%3D"): a secret
// parameter or its short form joined to its value by any character; a name beginning with a
// secret word ("crypto;passwordAbc"); another name spelt like a secret's before "=" or ":"; a
// role's value of more than letters ("user=crypto,Abc": the password may be in it); what follows
// a verb taking a secret ("srtowp,Abc").
struct JoinedSecret {
    std::size_t valueBegin = std::string::npos;
    bool valueFollows = false;
};

// Where, in a role's value, what may be a password begins: past the role and the marks after it
// ("crypto,Abc": at "Abc"); npos when the value is a role with marks only ("crypto,"); 0 when it
// is no role ("Abc", "cryptoAbc"), so all of it may be.
std::size_t RoleValueRest(std::string_view value) {
    std::size_t letters = 0;
    while (letters < value.size() && IsLetter(value[letters])) ++letters;
    if (!InList(kRoleValues, Common::ToLower(std::string(value.substr(0, letters)))) ||
        (letters < value.size() && IsLetterOrDigit(value[letters])))
        return 0;
    const auto rest = std::find_if(value.begin() + letters, value.end(),
                                   [](char c) { return IsLetterOrDigit(c) || IsOtherByte(c); });
    return rest == value.end() ? std::string_view::npos
                               : static_cast<std::size_t>(rest - value.begin());
}

JoinedSecret FindJoinedSecret(const std::string& word) {
    JoinedSecret found;
    // Where a role's value goes on past its marks: masked from there unless a later part of the
    // word says where its secret begins ("user=crypto,password=Abc").
    std::size_t roleRest = std::string::npos;
    ForEachPart(word, [&word, &found, &roleRest](std::size_t begin, std::size_t end) {
        const std::string name = FullWord(Common::ToLower(word.substr(begin, end - begin)));
        const char joint = end < word.size() ? word[end] : '\0';
        const bool more = end + 1 < word.size();
        if (begin > 0) {
            if (IsSecretParameter(name)) {
                found = more ? JoinedSecret{end + 1} : JoinedSecret{std::string::npos, true};
                return true;
            }
            if (const std::size_t prefix = SecretPrefixLength(name)) {
                found.valueBegin = begin + prefix;
                return true;
            }
            if ((joint == '=' || joint == ':') && NamesSecret(name)) {
                found = more ? JoinedSecret{end + 1} : JoinedSecret{std::string::npos, true};
                return true;
            }
        }
        // A role is a word of letters ("crypto", "boss") or "?": anything else in its value may
        // be the password typed with it or in its place; marks after a role ("crypto,") hold none.
        if (InList(kRoleNames, name) && joint == '=' && more) {
            const std::string_view value = std::string_view(word).substr(end + 1);
            if (value != "?" && !std::all_of(value.begin(), value.end(), IsLetter)) {
                const std::size_t rest = RoleValueRest(value);
                if (rest == 0) {
                    found.valueBegin = end + 1;
                    return true;
                }
                if (rest != std::string_view::npos && roleRest == std::string::npos)
                    roleRest = end + 1 + rest;
            }
        }
        if (joint != '\0' && more && IsSecretVerb(name)) {
            found.valueBegin = end + 1;
            return true;
        }
        return false;
    });
    if (found.valueBegin == std::string::npos && !found.valueFollows) found.valueBegin = roleRest;
    if (found.valueBegin != std::string::npos || found.valueFollows) return found;
    // A name in letters other than the engine's ("\xEF\xBD\x90ass=Abc"): the run of letters,
    // digits and other bytes before a "=" or ":" holding one that is no ASCII.
    for (std::size_t mark = word.find_first_of("=:"); mark != std::string::npos;
         mark = word.find_first_of("=:", mark + 1)) {
        std::size_t begin = mark;
        while (begin > 0 && (IsLetterOrDigit(word[begin - 1]) || IsOtherByte(word[begin - 1])))
            --begin;
        if (std::any_of(word.begin() + begin, word.begin() + mark, IsOtherByte))
            return mark + 1 < word.size() ? JoinedSecret{mark + 1}
                                          : JoinedSecret{std::string::npos, true};
    }
    return found;
}

// Whether a part of the word is a verb taking a secret, spelt nearly so too, or brings a secret
// (kSecretBringers); with names too, whether a part names a secret.
bool BringsSecret(const std::string& word, bool names) {
    if (names && NamesSecret(word.substr(0, SecretJoint(word).nameEnd))) return true;
    bool brings = false;
    ForEachPart(word, [&word, &brings, names](std::size_t begin, std::size_t end) {
        const std::string part = FullWord(Common::ToLower(word.substr(begin, end - begin)));
        brings = (names && IsSecretParameter(part)) || InList(kSecretBringers, part) ||
                 IsSecretVerb(part);
        return brings;
    });
    if (brings || !names) return brings;
    const JoinedSecret joined = FindJoinedSecret(word);
    return joined.valueBegin != std::string::npos || joined.valueFollows;
}

// Where a line's verb begins (npos without one), and whether the line takes a secret after it:
// its verb's row says so, or a word after it names a secret or brings one. Without a verb, the
// first word bringing one or spelt nearly like a verb taking one stands for it ("logon ...").
// A help line's verb is the one it asks about ("help login ..."): the words after it may be that
// line's secret typed for the search. secret: the name the line's secret goes under.
struct SecretPlace {
    std::size_t verb = std::string::npos;
    bool takesSecret = false;
    std::string_view secret = "password";
};

SecretPlace FindSecretPlace(const std::string& line) {
    SecretPlace place;
    for (std::size_t i = NextWordBegin(line, 0); i < line.size();
         i = NextWordBegin(line, WordEnd(line, i, true))) {
        const std::string word = line.substr(i, WordEnd(line, i, true) - i);
        const std::string name = word.substr(0, SecretJoint(word).nameEnd);
        const std::string full = FullWord(Common::ToLower(name));
        if (place.verb == std::string::npos && OpensCommand(full)) {
            const VerbRow* row = FindVerbRow(full);
            if (row != nullptr && row->alone == VerbAlone::kFirstWord) continue;
            place.verb = i;
            place.takesSecret = row != nullptr && row->secret != nullptr;
            if (place.takesSecret) place.secret = row->secret;
        } else if (BringsSecret(word, place.verb != std::string::npos)) {
            if (place.verb == std::string::npos) place.verb = i;
            place.takesSecret = true;
        }
        if (place.takesSecret) break;
    }
    return place;
}

// Whether a word the engine may read as the value of a secret's name follows position at: a
// word it does not know, or a lone "=" or ":" before one.
bool ValueWordFollows(const std::string& line, std::size_t at) {
    const std::size_t next = NextWordBegin(line, at);
    if (next >= line.size()) return false;
    const std::string word = line.substr(next, WordEnd(line, next, true) - next);
    return word.find_first_not_of("=:") == std::string::npos ||
           !IsKnownWord(FullWord(Common::ToLower(word.substr(0, SecretJoint(word).nameEnd))));
}

// Where a secret's value that begins at valueBegin, in the word beginning at wordBegin, ends: with
// the engine's word (whatever the user may read as blanks in it); inside a double-quoted run of
// the word, at its closing quote ("my password=Abc" as a label); opened with "'", at the blank
// after its closing "'".
std::size_t SecretValueEnd(const std::string& line, std::size_t wordBegin, std::size_t valueBegin) {
    for (std::size_t at = line.find('"', wordBegin); at < valueBegin;) {
        const std::size_t close = line.find('"', at + 1);
        if (close == std::string::npos) return line.size();
        if (close >= valueBegin) return close;
        at = line.find('"', close + 1);
    }
    const std::size_t end = WordEnd(line, valueBegin, false);
    if (line[valueBegin] != '\'' || line.find('\'', valueBegin + 1) < end) return end;
    const std::size_t close = line.find('\'', valueBegin + 1);
    if (close == std::string::npos) return line.size();
    return std::min(line.size(), line.find_first_of(" \t", close));
}

// The secret's name a typed name stands for: a secret's name or short form, or a name spelt
// nearly like a secret word, past marks before it (",password"); empty: none, a word of the
// engine's that is no secret's among them.
std::string NearSecretName(const std::string& typed) {
    const auto first = std::find_if(typed.begin(), typed.end(), IsLetter);
    if (std::any_of(typed.begin(), first,
                    [](char c) { return IsLetterOrDigit(c) || IsOtherByte(c); }))
        return std::string();
    const std::string name = FullWord(Common::ToLower(std::string(first, typed.end())));
    if (name.empty() || IsSecretParameter(name)) return name;
    if (IsKnownWord(name)) return std::string();
    std::string nearest;
    std::size_t nearestDistance = std::string::npos;
    for (const std::string_view word : SecretWordList()) {
        const std::size_t allowed = word.size() <= 5 ? 1 : 2;
        const std::size_t distance = SpellingDistance(name, word, allowed);
        if (distance <= allowed && distance < nearestDistance) {
            nearest = std::string(word);
            nearestDistance = distance;
        }
    }
    return nearest;
}

// A name of the engine's whose value shows: a parameter's, or a shown case-keeping word's
// ("masterkeyidentifier"); a target's or flag's value ("ld=Abc") is none the line reads.
bool TakesShownValue(const std::string& name) {
    return IsParameterName(name) || InList(kShownCaseKeeping, name);
}

// A word the engine reads: a name of its own, alone or joined to its value by "=".
bool IsReadableWord(const std::string& word, const WordJoint& joint) {
    return IsKnownWord(FullWord(Common::ToLower(word.substr(0, joint.nameEnd)))) &&
           (joint.nameEnd >= word.size() || word[joint.nameEnd] == '=');
}

// The spans of the line's secrets (FindSecretSpans), and whether a secret's name on it is left
// without its value ("password=" at the end, or before a word of the engine's).
struct SecretScan {
    std::vector<SecretSpan> spans;
    bool valueLeftOut = false;
};

SecretScan ScanSecrets(const std::string& line) {
    SecretScan scan;
    std::vector<SecretSpan>& spans = scan.spans;
    const SecretPlace place = FindSecretPlace(line);
    // A secret name written without its value ("password Abc", "password= Abc"): the next word
    // is the value, unless it is a word of the engine's own.
    bool valueFollows = false;
    for (std::size_t i = NextWordBegin(line, 0); i < line.size();) {
        const std::size_t end = WordEnd(line, i, true);
        const std::string word = line.substr(i, end - i);
        // "password = Abc": the mark standing alone still joins the name to the next word.
        if (valueFollows && word.find_first_not_of("=:") == std::string::npos) {
            i = NextWordBegin(line, end);
            continue;
        }
        const WordJoint joint = SecretJoint(word);
        const std::string name = word.substr(0, joint.nameEnd);
        const bool hasValue = joint.valueBegin < word.size();
        const bool readable = IsReadableWord(word, joint);
        if (valueFollows && readable) scan.valueLeftOut = true;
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
        // it may be the secret. A secret's own name mistyped there ("password:Abc", "pasword=Abc",
        // ",password=Abc") shows, its value masked; so does a word of the engine's given a value
        // there that the line does not take as a parameter ("ld=Abc").
        std::size_t valueBegin = std::string::npos;
        bool nextIsValue = secret && !hasValue;
        if ((valueFollows || strayPlace) && !readable) {
            // Named only by "=" or ":" after the name: the name ends where the user ended it,
            // never inside a value glued to it ("masterkeyA1!x").
            const bool named = !valueFollows && hasValue &&
                               (word[joint.nameEnd] == '=' || word[joint.nameEnd] == ':') &&
                               SecretPrefixLength(FullWord(Common::ToLower(name))) == 0 &&
                               !NearSecretName(name).empty();
            valueBegin = named ? i + joint.valueBegin : i;
        } else if (secret && hasValue) {
            valueBegin = i + joint.valueBegin;
        } else if (strayPlace && hasValue && !TakesShownValue(FullWord(Common::ToLower(name)))) {
            valueBegin = i + joint.valueBegin;
        } else if (!secret) {
            const JoinedSecret joined = FindJoinedSecret(word);
            if (joined.valueBegin != std::string::npos) valueBegin = i + joined.valueBegin;
            nextIsValue = joined.valueFollows;
        }
        if (valueBegin != std::string::npos) {
            // The value runs to the end of the engine's word, past what only looks like a blank.
            const std::size_t valueEnd = SecretValueEnd(line, i, valueBegin);
            spans.push_back({valueBegin, valueEnd - valueBegin});
            valueFollows = false;
            i = NextWordBegin(line, std::max(valueEnd, end));
            continue;
        }
        valueFollows = nextIsValue;
        i = NextWordBegin(line, end);
    }
    if (valueFollows) scan.valueLeftOut = true;
    return scan;
}

}  // namespace

std::vector<SecretSpan> FindSecretSpans(const std::string& line) {
    return ScanSecrets(line).spans;
}

bool LeavesSecretOut(const std::string& line) {
    return ScanSecrets(line).valueLeftOut;
}

bool TakesSecret(const std::string& line) {
    return FindSecretPlace(line).takesSecret;
}

bool MayBeSecretAlone(const std::string& line) {
    const std::size_t first = NextWordBegin(line, 0);
    if (first >= line.size()) return false;
    const std::string word = line.substr(first, WordEnd(line, first, true) - first);
    // A line of its own ("exit") or a help topic is read too.
    return !IsReadableWord(word, SecretJoint(word)) &&
           FindGrammarRow(FullWord(Common::ToLower(word))) == nullptr;
}

std::string SecretNameToSuggest(const std::string& line, const std::string& word) {
    const std::string named = NearSecretName(word.substr(0, SecretJoint(word).nameEnd));
    if (!named.empty()) return named;
    const SecretPlace place = FindSecretPlace(line);
    if (!place.takesSecret) return std::string();
    for (const SecretSpan& span : FindSecretSpans(line))
        for (std::size_t at = line.find(word); at != std::string::npos;
             at = line.find(word, at + 1))
            if (at > place.verb && at < span.begin + span.length && span.begin < at + word.size())
                return std::string(place.secret);
    return std::string();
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
    return KVTCOMMON::IsSecretName(name) ||
           (IsCaseKeepingParameter(name) && !InList(kShownCaseKeeping, name));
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
    // Where the word meets a secret of the line, that part is masked and the rest shows
    // ("password:********"); met at two places masked differently, it is masked whole.
    std::string shown;
    for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        std::string masked;
        bool met = false;
        for (std::size_t k = 0; k < word.size();) {
            const auto span =
                std::find_if(spans.begin(), spans.end(), [at, k](const SecretSpan& s) {
                    return s.begin <= at + k && at + k < s.begin + s.length;
                });
            if (span == spans.end()) {
                masked += word[k++];
                continue;
            }
            masked += kMask;
            k = span->begin + span->length - at;
            met = true;
        }
        if (!met) continue;
        if (!shown.empty() && masked != shown) return kMask;
        shown = masked;
    }
    if (!shown.empty()) return shown;
    // On a line taking a secret, a word of more than letters may be one typed out of its place
    // (every password rule asks for a digit or a mark); a role with marks after it ("crypto,")
    // and a secret's name mistyped (",password") hold none.
    if (FindSecretPlace(line).takesSecret && !std::all_of(word.begin(), word.end(), IsLetter) &&
        RoleValueRest(word) != std::string_view::npos && NearSecretName(word).empty())
        return kMask;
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
