#include "LIBKVTSCL/src/core/VerbTable.h"

#include <vector>

#include "LIBKVTSCL/src/config/HandlerTable.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"

namespace KVTSCL_PRIVATE {

namespace {

const VerbRow kVerbRows[] = {
    {"rescan", [](StorageCLI& parser) { parser.HandleRescan(); }, false, true, false},
    {"set", [](StorageCLI& parser) { parser.RunSetCommand(); }, false, true, false},
    {"help", [](StorageCLI& parser) { parser.RunHelpCommand(); }, false, true, false},
    {"create", [](StorageCLI& parser) { parser.HandleCreate(); }, true, false, false},
    {"show", [](StorageCLI& parser) { parser.HandleShow(); }, false, false, false},
    {"modify", [](StorageCLI& parser) { parser.HandleModify(); }, true, false, false},
};

std::vector<VerbRow>& AddedRows() {
    static auto* rows = new std::vector<VerbRow>();
    return *rows;
}

}  // namespace

const VerbRow* FindVerbRow(const std::string& verb) {
    for (const VerbRow& row : AddedRows())
        if (verb == row.verb) return &row;
    for (const VerbRow& row : kVerbRows)
        if (verb == row.verb) return &row;
    // The configuration commands' words (HandlerTable.h).
    return FindHandlerRow(verb);
}

void AddVerbRow(const VerbRow& row) {
    AddedRows().insert(AddedRows().begin(), row);
}

bool IsModifyingVerb(const std::string& verb) {
    for (const char* reading : {"show", "genzorrep", "genadurep", "genssdrep", "diag"})
        if (verb == reading) return false;
    return true;
}

}  // namespace KVTSCL_PRIVATE
