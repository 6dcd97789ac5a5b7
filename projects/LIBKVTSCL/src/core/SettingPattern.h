// The steps every single setting of the per-command context shares (StorageUTILS.h), one target and
// one of its operations at a time.
// - TakeSettingOperation: the target's operation of that name without arguments; empty, after the
//   unavailable report, when not offered.
// - FindArgumentClass: the first class of that argument at any depth; empty when none.
//   PrintSettingOptions: the answer to "?", that class's options text.
// - PerformSetting: performs with the arguments set through the shared perform frame and prints the
//   outcome (nothing on success).
// - SettingArguments: held while a setting sets arguments; however it returns, the operation keeps
//   none afterwards. Thread-safety: the executor's thread.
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
