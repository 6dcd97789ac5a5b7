// CDeleteOp: the delete command's choice for one device. A device offering
// OPERATION_WRITE_CLEAR_CONFIGURATION (a configured controller) is cleared at once
// (ATTR_NAME_CLEAR_CONFIGURATION_FORCED "true" when forced), its outcome printed (a failure code
// 1), answering false. One offering OPERATION_WRITE_DELETE_ARRAY, then _DELETE_LOGICAL_DRIVE hands
// that operation back (true) for CPerformOp::Run. Otherwise nothing is deleted and the case's
// reason is printed (code 1; a logical drive's with "Reason: " and the device's own), answering
// false.
// It asks nothing and reads no parameter: the delete handler does (forced true); the create builds
// one with forced false to take back a new logical drive.
// Thread-safety: the executor's thread.
#pragma once

#include "LIBKVTSCL/src/perform/PerformOp.h"

class CDeleteOp : public CPerformOp {
public:
    CDeleteOp(const CLIPrinter& printer, bool forced) : CPerformOp(printer), forced_(forced) {}

    bool Perform(Common::shared_ptr<Core::Device> device,
                 Common::shared_ptr<Core::DeviceOperation>& operation) override;

private:
    void PrintLogicalDriveRefusal(const Common::shared_ptr<Core::Device>& device) const;
    void PrintArrayRefusal(const Common::shared_ptr<Core::Device>& device) const;

    bool forced_;
};
