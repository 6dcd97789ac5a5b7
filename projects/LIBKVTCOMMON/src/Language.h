// The interface languages: their registry index, two-letter code and text key, the stored
// preference, the user's locale, and the process's language state.
//
//   index  code  key                      index  code  key
//   0      sy    STR_LANGUAGE_SYSTEM      5      it    STR_LANGUAGE_ITALIAN
//   1      en    STR_LANGUAGE_ENGLISH     6      ja    STR_LANGUAGE_JAPANESE
//   2      de    STR_LANGUAGE_GERMAN      7      zh    STR_LANGUAGE_CHINESE
//   3      es    STR_LANGUAGE_SPANISH     8      pt    STR_LANGUAGE_PORTUGUESE
//   4      fr    STR_LANGUAGE_FRENCH      9      ru    STR_LANGUAGE_RUSSIAN
//
// "sy" follows the user's locale; it is never what the locale lookup answers. The preference is
// the 32-bit registry value "PreferredLanguageIndex" under kLanguageSettingsKey; a value of
// another type reads as absent. Codes compare exactly (case-sensitive).
//
// The state is read and written by the start-up, the router (under its mutex) and the settings
// page's handler, which the server serialises; it has no lock of its own.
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
