// CDeleteOp: the delete command's choice for one device. Perform, in this order:
// - a device offering OPERATION_WRITE_CLEAR_CONFIGURATION (a controller with a configuration):
//   the clear is performed at once, with ATTR_NAME_CLEAR_CONFIGURATION_FORCED "true" when forced,
//   and its outcome printed (a failed clear is an error, code 1); answers false;
// - one offering OPERATION_WRITE_DELETE_ARRAY, then OPERATION_WRITE_DELETE_LOGICAL_DRIVE: hands
//   that operation back (true); CPerformOp::Run performs it and prints its outcome;
// - otherwise nothing is deleted and the reason is printed (code 1): for a controller "Could not
//   clear configuration. ..."; for a logical drive the message of its caching and write-policy
//   case, then "Reason: " and the text of the device's reason for not offering the delete; for
//   anything else (an array) the message of its case, no reason line. The SSD caching feature is
//   named "Vantor Lumbrel" on the maker's controllers, "Tessivo 4.0" elsewhere. Answers false.
// It asks nothing and reads no command parameter: the delete handler does (and passes forced
// true); the create command builds one with forced false to take back a new logical drive.
//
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
