// CMFacade: the command line's printing facade, a copy of the command's printer (same stream,
// same enabled flag) through which outcomes and the shared functions' answers are printed.
//
// PrintOperationReturn(outcome) tells the user whether a performed operation worked: nothing for
// a success (handlers print their own confirmations); for ATTR_VALUE_STATUS_COMMUNICATION_ERROR
// the catalogue text of that status as the error; for a run refused because another request of
// this process is changing the controller (ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_BUSY)
// that reason's text; for any other status, or none, the generic "This command did not complete
// properly. ..." error. Either error sets the command's code to 1 (also when printing is
// disabled). Only the outcome's ATTR_NAME_STATUS and that reason are read.
//
// Thread-safety: the executor's thread only, like the printer.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/core/Printer.h"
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

    void PrintOperationReturn(Core::OperationReturn outcome) const;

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
