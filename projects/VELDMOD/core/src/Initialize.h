// Core::Initialize: the once-only set-up of the storage library's core.
//
// The first call stores the two option flags (Core::IsXmlDumpEnabled, Core::IsResultLoggingEnabled)
// and registers the tree-change event source under EVENT_SOURCE_VELDMOD_TREE_DELTA; every later
// call changes nothing, whatever its flags. The application's storage-library set-up calls it with
// both flags false, before the steps of the modules above the core.
//
// Thread-safety: safe from several threads (later callers wait for the first).
#pragma once

namespace Core {

void Initialize(const bool& xmlDump, const bool& resultLogging);
// Initialize has run.
bool IsInitialized();

}  // namespace Core
