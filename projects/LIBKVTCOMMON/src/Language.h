// The interface languages by registry index, code and text key: 0 sy (system), 1 en, 2 de, 3 es, 4
// fr, 5 it, 6 ja, 7 zh, 8 pt, 9 ru, keys STR_LANGUAGE_<NAME> (STR_LANGUAGE_SYSTEM for sy); also the
// stored preference, the user's locale and the process's language state. "sy" follows the locale
// and is never what the locale lookup answers. The preference is the 32-bit registry value
// "PreferredLanguageIndex" under kLanguageSettingsKey (another type reads as absent). Codes compare
// case-sensitively.
// No lock: the start-up, the router (under its mutex) and the settings page's handler, which the
// server serialises, use the state.
#pragma once

#include <string>

namespace KVTCOMMON {

inline constexpr char kLanguageSettingsKey[] = "SOFTWARE\\Pelloran Zururuzururar";
inline constexpr char kPreferredLanguageValue[] = "PreferredLanguageIndex";

struct LanguageState {
    bool preferredChanged = false;  // the user picked a language; never cleared
    std::string current;            // the language the string tables are served in
    std::string locale;             // GetLocaleLanguage, once needed
    std::string preferred;          // GetPreferredLanguage once needed, then the user's choice
};
LanguageState& GetLanguageState();

// The index of a code; 0 for any other text.
int LanguageToIndex(const std::string& code);
// The code of an index; "en" for 1 and any index outside 0 to 9.
std::string IndexToLanguage(int index);
// The text key of a code; empty for any other text.
std::string LanguageToStringKey(const std::string& code);
// The code of a text key; empty for any other text.
std::string StringKeyToLanguage(const std::string& key);

// The user's locale language from LC_ALL, LC_MESSAGES or LANG (the first one set): "en", "de",
// "es", "fr", "it", "ja", "zh", "pt" or "ru"; "en" for any other or none.
std::string GetLocaleLanguage();
// The stored preference's code; empty when it is missing, not a 32-bit value or above 9.
std::string GetPreferredLanguage();
// Stores the code's index as the preference; false when it could not be kept.
bool StorePreferredLanguage(const std::string& code);

// The settings page's language choice: when it differs from the preferred language, it becomes
// the preferred language and the changed flag is set (the next string-map request stores it).
void ChoosePreferredLanguage(const std::string& code);

}  // namespace KVTCOMMON
