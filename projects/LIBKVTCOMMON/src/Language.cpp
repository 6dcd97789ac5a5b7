#include "LIBKVTCOMMON/src/Language.h"

#include <cstdint>
#include <cstdlib>

#include "platform/src/Registry.h"
#include "platform/src/Services.h"

namespace KVTCOMMON {

namespace {

struct Language {
    const char* code;
    const char* key;
};

constexpr Language kLanguages[] = {
    {"sy", "STR_LANGUAGE_SYSTEM"},     {"en", "STR_LANGUAGE_ENGLISH"},
    {"de", "STR_LANGUAGE_GERMAN"},     {"es", "STR_LANGUAGE_SPANISH"},
    {"fr", "STR_LANGUAGE_FRENCH"},     {"it", "STR_LANGUAGE_ITALIAN"},
    {"ja", "STR_LANGUAGE_JAPANESE"},   {"zh", "STR_LANGUAGE_CHINESE"},
    {"pt", "STR_LANGUAGE_PORTUGUESE"}, {"ru", "STR_LANGUAGE_RUSSIAN"},
};
constexpr int kLanguageCount = sizeof kLanguages / sizeof kLanguages[0];

}  // namespace

LanguageState& GetLanguageState() {
    static LanguageState* state = new LanguageState();
    return *state;
}

int LanguageToIndex(const std::string& code) {
    for (int i = 0; i < kLanguageCount; ++i)
        if (code == kLanguages[i].code) return i;
    return 0;
}

std::string IndexToLanguage(int index) {
    if (index < 0 || index >= kLanguageCount || index == 1) return "en";
    return kLanguages[index].code;
}

std::string LanguageToStringKey(const std::string& code) {
    for (const Language& language : kLanguages)
        if (code == language.code) return language.key;
    return std::string();
}

std::string StringKeyToLanguage(const std::string& key) {
    for (const Language& language : kLanguages)
        if (key == language.key) return language.code;
    return std::string();
}

std::string GetLocaleLanguage() {
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    name = name.substr(0, name.find_first_of("_.@"));
    for (int i = 1; i < kLanguageCount; ++i)
        if (name == kLanguages[i].code) return name;
    return "en";
}

std::string GetPreferredLanguage() {
    std::uint32_t index = 0;
    if (!Platform::Services::GetRegistry().GetDwordSetting(kLanguageSettingsKey,
                                                           kPreferredLanguageValue, index) ||
        index > 9)
        return std::string();
    return IndexToLanguage(static_cast<int>(index));
}

bool StorePreferredLanguage(const std::string& code) {
    return Platform::Services::GetRegistry().SetDwordSetting(
        kLanguageSettingsKey, kPreferredLanguageValue,
        static_cast<std::uint32_t>(LanguageToIndex(code)));
}

void ChoosePreferredLanguage(const std::string& code) {
    LanguageState& state = GetLanguageState();
    if (state.preferred.empty() && state.locale.empty()) {
        state.preferred = GetPreferredLanguage();
        state.locale = GetLocaleLanguage();
    }
    if (code == state.preferred) return;
    state.preferred = code;
    state.preferredChanged = true;
}

}  // namespace KVTCOMMON
