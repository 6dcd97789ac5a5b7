// KVTSAL_PRIVATE::PlainPerformer: the frame every write shares (KVTCOMMON::OperationPerformer)
// for the writes the browser layer makes beside a page's own run: the identify LEDs, the check of
// a firmware activation, and the encryption logout and the take-back of arrays left empty when the
// page leaves a controller. Its callers hold the controller lock they need and read the tree again
// themselves (or drop it), so it takes no lock and reads nothing again; the frame's refusals (the
// controller in another run, the operation not offered, the device gone) still hold.
//
// Thread-safety: as KVTCOMMON::OperationPerformer.
#pragma once

#include <string>

#include "LIBKVTCOMMON/src/services/OperationPerformer.h"

namespace KVTSAL_PRIVATE {

class PlainPerformer final : public KVTCOMMON::OperationPerformer {
protected:
    bool LockController(const Common::shared_ptr<Core::Device>&) override { return true; }
    void ReenumerateAfter(const Common::shared_ptr<Core::Device>&, const std::string&,
                          const Core::OperationReturn&, KVTCOMMON::Reread) override {}
};

}  // namespace KVTSAL_PRIVATE
