// CMFacade: the command line's printing facade, a copy of the command's printer (same stream and
// flag). PrintOperationReturn(outcome): for a success only what it did besides what was asked
// (PrintWhatWasDone; handlers print their own confirmations); for a refusal before anything was
// sent (Core::RefusedBeforeSending) its reason; for ATTR_VALUE_STATUS_COMMUNICATION_ERROR that
// status's text, for _CONTROLLER_BUSY (another request changing the controller) that reason's, for
// any other the generic "did not complete properly" error, then what the failed write had done
// (KVTCOMMON::WhatAWriteDid). Each error sets code 1, also when printing is disabled. WhatWasDone:
// those lines, each behind a line feed. RefuseValue(word, value, rules): a value the pages would
// refuse (BrokenTextRule) prints "<word>: <rule>. Nothing was done." (code 1) and answers true;
// false, printing nothing, otherwise. The executor's thread only.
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
