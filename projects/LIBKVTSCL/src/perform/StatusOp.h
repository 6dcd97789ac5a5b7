// CStatusOp: the "show status" summary of one target device by type: a line for a physical drive,
// logical drive, array or storage enclosure, a block for a controller (name, then controller,
// cache, battery/capacitor and pairing status lines as it has them, then an empty line). Any other
// device is the error "Cannot show status for this device." (code 1) and the handler goes on. Only
// the device itself is printed; Perform never hands back an operation.
// A spare is printed once per command however often the targets list it: g_printedSpareIds keeps
// the spares printed since the last CStatusOp was built (one per command), also while printing is
// disabled.
// Thread-safety: the executor's thread; g_printedSpareIds has no lock.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"

namespace KVTSCL_PRIVATE {

extern Common::vector<std::string> g_printedSpareIds;

}  // namespace KVTSCL_PRIVATE

class CStatusOp : public CPerformOp {
public:
    explicit CStatusOp(const CLIPrinter& printer);

    bool Perform(Common::shared_ptr<Core::Device> device,
                 Common::shared_ptr<Core::DeviceOperation>& operation) override;

private:
    void PrintPhysicalDriveStatus(Common::shared_ptr<Core::Device> drive) const;
    void PrintLogicalDriveStatus(Common::shared_ptr<Core::Device> drive) const;
    void PrintArrayStatus(Common::shared_ptr<Core::Device> array) const;
    void PrintControllerStatus(Common::shared_ptr<Core::Device> controller) const;
    void PrintEnclosureStatus(Common::shared_ptr<Core::Device> enclosure) const;
};
