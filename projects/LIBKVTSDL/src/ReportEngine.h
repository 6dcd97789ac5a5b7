// The report engine's start-up.
//
// Initialize runs once per process (later calls do nothing): it registers the operations the
// reports need (discovery and reads, then diagnostics) and keeps the text the reports carry
// (the product version text when text is null). The reports are DiagnosticReports.h;
// applyAllowedOperations is kept for them.
// Thread-safety: any thread; the first call does the work, a concurrent one waits for it.
#pragma once

#include <string>

namespace KVTSDL {

void Initialize(bool applyAllowedOperations, const char* text);
// Whether Initialize has run, and what it kept.
bool IsInitialized();
bool AppliesAllowedOperations();
std::string GetReportText();

}  // namespace KVTSDL
