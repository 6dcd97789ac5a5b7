// CMFacade: the command line's printing facade, a copy of the command's printer (same stream,
// same enabled flag) through which outcomes and the shared functions' answers are printed.
//
// PrintOperationReturn(outcome) tells the user whether a performed operation worked: for a
// success (handlers print their own confirmations) only what it did besides what was asked
// (PrintWhatWasDone: the controller's defaults set before its last logical drive went, a drive's
// firmware), as a note of its own; for ATTR_VALUE_STATUS_COMMUNICATION_ERROR
// the catalogue text of that status as the error; for a run refused because another request of
// this process is changing the controller (ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_BUSY)
// that reason's text; for any other status, or none, the generic "This command did not complete
// properly. ..." error. Either error sets the command's code to 1 (also when printing is
// disabled). What a failed write had done before it failed follows the error's first line, as
// the pages name it (KVTCOMMON::WhatAWriteDid, in the catalogue's words): the step that
// went halfway, the logical drives made and deleted again or left.
//
// WhatWasDone(outcome): those lines (KVTCOMMON::WhatAWriteDid), each behind a line feed; empty
// when there are none. PrintWhatWasDone prints them wrapped, between empty lines, when there are.
//
// RefuseValue(word, value, rules): a typed value the pages would refuse (KVTCOMMON::
// BrokenTextRule) is refused here too, with the same reason in the catalogue's words: the error
// "<word>: <rule>. Nothing was done." (code 1) and true; false, printing nothing, for a value
// that keeps the rules.
//
// Thread-safety: the executor's thread only, like the printer.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/ValueRules.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Core {
class Device;
}

class CMFacade {
public:
    explicit CMFacade(const CLIPrinter& printerToCopy) : printer(printerToCopy) {}
    virtual ~CMFacade() = default;
    CMFacade(const CMFacade&) = default;
    CMFacade& operator=(const CMFacade&) = default;

    // more: further lines of the error (the caller's own facts), after what was done.
    void PrintOperationReturn(Core::OperationReturn outcome,
                              const std::string& more = std::string()) const;
    static std::string WhatWasDone(const Core::OperationReturn& outcome);
    void PrintWhatWasDone(const Core::OperationReturn& outcome) const;
    bool RefuseValue(const std::string& word, const std::string& value,
                     const KVTCOMMON::TextValueRules& rules) const;

    // Whether value may be used for the numeric sub-argument subAttribute of the choice
    // attributeValue of attributeName of the device's operation (OptionTexts.cpp): an empty value
    // or one the capability gives no range for, or a decimal within the range's min and max,
    // answers true; otherwise (also "?" and values beyond 32 bits) prints "<word>\nAvailable
    // options are:" with the min and max lines, behind "Invalid parameters. " unless the value
    // is "?", as a plain line (the code stays), and answers false.
    bool CheckNumericOptionRange(Common::shared_ptr<Core::Device> device, std::string operationName,
                                 std::string subAttribute, std::string value, std::string word,
                                 std::string attributeName, std::string attributeValue) const;

    CLIPrinter printer;
};
