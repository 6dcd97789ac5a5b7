// The three exports over the plug-in's one component object. The component is made and
// initialised at the first GetProperty or Install, not while the library loads, so no file,
// registry or device work runs under the loader's lock.
#include "installer/src/Exports.h"

#include <mutex>

#include "installer/src/MsiComponent.h"

namespace {

CBaseMSIComponent& Component() {
    static CBaseMSIComponent g_component;
    static std::once_flag initialized;
    std::call_once(initialized, [] { g_component.Initialize(); });
    return g_component;
}

}  // namespace

int GetInterfaceVersion(int* version) {
    if (version == nullptr) return 0;
    *version = 100;
    return 1;
}

int GetProperty(int type, void* out, unsigned size, const char16_t* language) {
    try {
        return Component().GetProperty(type, out, size, language);
    } catch (...) {
        return 0;
    }
}

int Install(int silent, void* second, char16_t* resultText, int fourth, const char16_t* language) {
    try {
        return Component().Install(silent, second, resultText, fourth, language);
    } catch (...) {
        return 0;
    }
}
