// CStatusOp: the "show status" summary of one target device, by its type: one line for a physical
// drive, a logical drive, an array or a storage enclosure (drive cages included), a block for a
// controller (its name, then its controller, cache, battery/capacitor and pairing status lines as
// far as it has them, then an empty line). Any other device gets the error "Cannot show status for
// this device." (code 1), and the handler goes on with its next target. Only the device itself is
// printed; the target list decides which devices and in what order. Perform never hands back an
// operation.
//
// A spare drive is printed once per command however often the targets list it (a spare shared by
// several arrays): g_printedSpareIds keeps the unique ids of the spares printed since the last
// CStatusOp was built (the handler builds one per command). It is searched and extended also when
// printing is disabled.
//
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
