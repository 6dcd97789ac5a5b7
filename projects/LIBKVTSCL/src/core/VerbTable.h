// The verb table of the dispatcher: one row per verb whose handler exists, searched in order (the
// first row of a verb counts); the configuration commands' rows follow (config/HandlerTable.h).
//
// A row: the verb; its handler (called with the parser, which reads the context's parameters and
// targets); modifying (the controller locks are held while the handler runs); before targets
// (the handler runs as soon as the words are checked, with no target resolution); diagnostics
// (a report command: it runs also without targets, and its success is status 1). A verb without
// a row is still a verb: its line resolves its targets and runs nothing.
//
// AddVerbRow puts a row in front of the others (tests: a verb with a handler of their own).
//
// Thread-safety: rows are added before the executor runs; read on the executor's thread.
#pragma once

#include <string>

class StorageCLI;

namespace KVTSCL_PRIVATE {

struct VerbRow {
    const char* verb;
    void (*handler)(StorageCLI& parser);
    bool modifying;
    bool beforeTargets;
    bool diagnostics;
};

// The row of the verb; null when it has none.
const VerbRow* FindVerbRow(const std::string& verb);
void AddVerbRow(const VerbRow& row);

// The modifying flag of a verb without a row: every verb but the show and report commands.
bool IsModifyingVerb(const std::string& verb);

}  // namespace KVTSCL_PRIVATE
