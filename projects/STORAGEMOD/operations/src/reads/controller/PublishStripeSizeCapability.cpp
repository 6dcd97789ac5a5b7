#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

Common::shared_ptr<Core::Capability> PublishStripeSizeCapability(Common::shared_ptr<Core::Device>) {
    return Common::shared_ptr<Core::Capability>(new Core::Capability());
}

}  // namespace Operations
