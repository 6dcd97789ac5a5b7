// The plug-in's exported functions, as a host package installer calls them: the host loads
// libcorvinst.so with the unpacked package folder as the current directory, reads the interface
// version, asks for properties any number of times, then calls Install. Every call runs on the
// host's thread; none throws.
#pragma once

#include <cstdint>

// Property types of GetProperty.
enum ZktProperty {
    ZKTPROP_NAME = 1,                  // text: the localised package name
    ZKTPROP_DESCRIPTION = 2,           // text: the localised description
    ZKTPROP_VERSIONCURRENT = 3,        // text: the installed key file's version "a.b.c.d"
    ZKTPROP_VERSIONNEW = 4,            // text: the package's version
    ZKTPROP_INSTALLSTATE = 5,          // CorvinstInstallState
    ZKTPROP_SUPPORTSILENTINSTALL = 6,  // 32-bit: 1 when the package installs silently
    ZKTPROP_SUPPORTSILENTUPDATE = 7,   // 32-bit: the same flag
    ZKTPROP_SUPPORTDOWNGRADE = 8,      // 32-bit: always 1
};

// The capacity, in UTF-16 units, of every text area the host hands over: Install's result text
// and the install-state record's text.
inline constexpr unsigned kCorvinstResultTextUnits = 1024;

// Property 5: the state (1 to 8) and a NUL-terminated text.
struct CorvinstInstallState {
    std::int32_t state;
    char16_t text[kCorvinstResultTextUnits];
};
static_assert(sizeof(CorvinstInstallState) == 2052, "the host's install-state record");

#define CORVINST_EXPORT extern "C" __attribute__((visibility("default")))

// Writes 100 into *version; returns 1.
CORVINST_EXPORT int GetInterfaceVersion(int* version);
// 1 when property `type` was written to `out` (`size`: characters for the texts, bytes for the
// others); `language` a two-letter code ("en", "fr", "it", "de", "es", "ja").
CORVINST_EXPORT int GetProperty(int type, void* out, unsigned size, const char16_t* language);
// Installs the package: 0 failed (`resultText`, of kCorvinstResultTextUnits units, holds the
// failure text when there is one), 1 installed, 2 installed, reboot required.
CORVINST_EXPORT int Install(int silent, void* second, char16_t* resultText, int fourth,
                            const char16_t* language);

using CorvinstGetInterfaceVersion = int (*)(int*);
using CorvinstGetProperty = int (*)(int, void*, unsigned, const char16_t*);
using CorvinstInstall = int (*)(int, void*, char16_t*, int, const char16_t*);
