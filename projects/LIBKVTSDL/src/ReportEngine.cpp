#include "LIBKVTSDL/src/ReportEngine.h"

#include <mutex>

#include "COMMON/src/Synchronization.h"
#include "LIBKVTCOMMON/src/Version.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"

namespace KVTSDL {

namespace {

Common::Synchronization::LeafMutex g_mutex;
bool g_initialized = false;
bool g_applyAllowedOperations = false;
std::string* g_text = new std::string();

}  // namespace

void Initialize(bool applyAllowedOperations, const char* text) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_mutex);
    if (g_initialized) return;
    KVTCOMMON::RegisterDiscoveryOperations();
    KVTCOMMON::RegisterDiagnosticOperations();
    g_applyAllowedOperations = applyAllowedOperations;
    *g_text = text != nullptr ? std::string(text) : KVTCOMMON::GetVersionString();
    g_initialized = true;
}

bool IsInitialized() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_mutex);
    return g_initialized;
}

bool AppliesAllowedOperations() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_mutex);
    return g_applyAllowedOperations;
}

std::string GetReportText() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_mutex);
    return *g_text;
}

}  // namespace KVTSDL
