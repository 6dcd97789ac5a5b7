#include "LIBKVTSDL/src/ReportEngine.h"

#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "LIBKVTCOMMON/src/Version.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"

namespace KVTSDL {

namespace {

std::mutex g_mutex;
bool g_initialized = false;
bool g_applyAllowedOperations = false;
std::string* g_text = new std::string();

}  // namespace

void Initialize(bool applyAllowedOperations, const char* text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_initialized) return;
#if defined(__GLIBC__)
    // A report run builds its data trees on one thread and frees them on the rendering thread;
    // glibc's fast bins then fill with the freed blocks and every larger allocation of the
    // building thread first merges them all. Without fast bins a freed block is merged once,
    // when it is freed (a run takes about a quarter less processor time).
    mallopt(M_MXFAST, 0);
#endif
    KVTCOMMON::RegisterDiscoveryOperations();
    KVTCOMMON::RegisterDiagnosticOperations();
    g_applyAllowedOperations = applyAllowedOperations;
    *g_text = text != nullptr ? std::string(text) : KVTCOMMON::GetVersionString();
    g_initialized = true;
}

bool IsInitialized() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_initialized;
}

bool AppliesAllowedOperations() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_applyAllowedOperations;
}

std::string GetReportText() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return *g_text;
}

}  // namespace KVTSDL
