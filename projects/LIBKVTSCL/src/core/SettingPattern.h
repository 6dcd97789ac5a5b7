// The steps every single setting of the per-command context shares (StorageUTILS.h), one target
// and one of its own operations at a time.
//
// - TakeSettingOperation(printer, target, name): the target's operation of that name with no
//   argument left on it; empty, after the unavailable-operation report, when the target does not
//   offer it.
// - FindArgumentClass(capability, attribute): the first class of that argument at any depth of
//   the tree (depth first); empty when none.
// - PrintSettingOptions(printer, target, operation, attribute, name): the answer to "?": the
//   options text of that argument's class under name, as a line.
// - PerformSetting(facade, target, operation): performs the operation with the arguments set on
//   it through the shared perform frame and prints the outcome (nothing on success).
// - SettingArguments: held while a setting sets arguments; whatever it returns by, the operation
//   keeps none afterwards.
//
// Thread-safety: the executor's thread.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Capability;
class Device;
class DeviceOperation;
}  // namespace Core

class CLIPrinter;
class CMFacade;

namespace KVTSCL_PRIVATE {

Common::shared_ptr<Core::DeviceOperation> TakeSettingOperation(
    const CLIPrinter& printer, const Common::shared_ptr<Core::Device>& target,
    const std::string& name);
Common::shared_ptr<Core::Capability> FindArgumentClass(
    const Common::shared_ptr<Core::Capability>& capability, const std::string& attribute);
void PrintSettingOptions(const CLIPrinter& printer, const Common::shared_ptr<Core::Device>& target,
                         const Common::shared_ptr<Core::DeviceOperation>& operation,
                         const std::string& attribute, const std::string& name);
void PerformSetting(const CMFacade& facade, const Common::shared_ptr<Core::Device>& target,
                    const Common::shared_ptr<Core::DeviceOperation>& operation);

class SettingArguments {
public:
    explicit SettingArguments(Common::shared_ptr<Core::DeviceOperation> operation)
        : operation_(operation) {}
    ~SettingArguments();
    SettingArguments(const SettingArguments&) = delete;
    SettingArguments& operator=(const SettingArguments&) = delete;

    // Sets (attribute, value) with the absolute action.
    void Set(const std::string& attribute, const std::string& value) const;

private:
    Common::shared_ptr<Core::DeviceOperation> operation_;
};

}  // namespace KVTSCL_PRIVATE
