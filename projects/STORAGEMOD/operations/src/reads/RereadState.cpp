#include "STORAGEMOD/operations/src/reads/RereadState.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "COMMON/src/Synchronization.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

// The states by controller and by drive object; never destroyed (reading threads may outlive static
// destruction order). References to elements stay valid while others come and go.
struct RereadStates {
    Common::Synchronization::LeafMutex mutex;
    std::unordered_map<const Core::Device*, std::unique_ptr<RereadState>> byController;
    std::unordered_map<const Core::Device*, DriveRereadState> byDrive;
};

RereadStates& TheStates();

// A device being destroyed takes its records along; they are released outside the lock.
void Forget(const Core::Device& device) {
    RereadStates& states = TheStates();
    std::unique_ptr<RereadState> controller;
    DriveRereadState drive;
    {
        std::lock_guard lock(states.mutex);
        if (const auto it = states.byController.find(&device); it != states.byController.end()) {
            controller = std::move(it->second);
            states.byController.erase(it);
        }
        if (const auto it = states.byDrive.find(&device); it != states.byDrive.end()) {
            drive = std::move(it->second);
            states.byDrive.erase(it);
        }
    }
}

RereadStates& TheStates() {
    static RereadStates* states = [] {
        Core::ForgetWithEachDevice(&Forget);
        return new RereadStates();
    }();
    return *states;
}

}  // namespace

RereadState& RereadState::Of(const Core::Device& controller) {
    RereadStates& states = TheStates();
    std::lock_guard lock(states.mutex);
    std::unique_ptr<RereadState>& state = states.byController[&controller];
    if (!state) state = std::make_unique<RereadState>();
    return *state;
}

DriveRereadState& RereadState::Drive(const Core::Device& drive) {
    RereadStates& states = TheStates();
    std::lock_guard lock(states.mutex);
    return states.byDrive[&drive];
}

}  // namespace Operations
