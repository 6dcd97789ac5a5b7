// CMFacade: the command line's printing facade, a copy of the command's printer (same stream,
// same enabled flag) through which outcomes and the shared functions' answers are printed.
//
// PrintOperationReturn(outcome) tells the user whether a performed operation worked: nothing for
// a success (handlers print their own confirmations); for ATTR_VALUE_STATUS_COMMUNICATION_ERROR
// the catalogue text of that status as the error; for any other status, or none, the generic
// "This command did not complete properly. ..." error. Either error sets the command's code to 1
// (also when printing is disabled). Only the outcome's ATTR_NAME_STATUS is read.
//
// Thread-safety: the executor's thread only, like the printer.
#pragma once

#include "LIBKVTSCL/src/core/Printer.h"
#include "VELDMOD/core/src/OperationReturn.h"

class CMFacade {
public:
    explicit CMFacade(const CLIPrinter& printerToCopy) : printer(printerToCopy) {}
    virtual ~CMFacade() = default;
    CMFacade(const CMFacade&) = default;
    CMFacade& operator=(const CMFacade&) = default;

    void PrintOperationReturn(Core::OperationReturn outcome) const;

    CLIPrinter printer;
};
