// Schema::ModRoot: the root of the device tree. Its id is "MR:" and a process-wide counter ("MR:0"
// first; a copy keeps its source's id, so the two are the same device). It publishes ATTR_NAME_TYPE
// = ATTR_VALUE_TYPE_MOD_ROOT, ATTR_NAME_UNIQUE_ID = the id and ATTR_NAME_VELDMOD_VERSION (version,
// blank, build date); its operations are those registered for its type.
// A root owns itself through the handles GetSelf hands out: create it on the heap and hold it
// through GetSelf (ModRoot::Create does both); the last handle destroys it. Core::DeviceFactory
// keeps the process's one root.
// Thread-safety: as Core::Device (the tree mutex); GetSelf and the id need no lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "COMMON/src/Streams.h"
#include "COMMON/src/Synchronization.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/VisitorModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class ModRoot : public Common::CloneableInherit<Core::DeviceComposite,
                                                Common::shared_ptr<Core::Device>, ModRoot>,
                public DeviceOperationRegistry<ModRoot> {
public:
    // A new root with the next id; hold it through GetSelf.
    ModRoot();
    // Same id and attributes, new mutex, no children.
    ModRoot(const ModRoot& other);
    ~ModRoot() override;

    // A new root, held by the returned handle.
    static Common::shared_ptr<Core::Device> Create();

    std::string GetIdText() override { return id_; }
    // other is a root with the same id.
    bool IsSameDevice(Core::Device& other) override;
    // A handle sharing the root's own count (the first call makes the root owned by its handles).
    Common::shared_ptr<Core::Device> GetSelf() override;
    // A copy (same id), held through its own GetSelf.
    Common::shared_ptr<Core::Device> Clone() override;
    // Schema::VisitorModRoot's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

    // The text dump of the whole tree (reenumerates it first), as the diagnostics report stores it.
    std::string GetTreeText();
    // The same written to out in pieces as it is made, without holding it whole; policy, when
    // given, is the reenumeration's (one that may leave what it has not reached as it is).
    void WriteTreeText(Common::OutputStream& out,
                       Core::Device::ReenumeratePredicate* policy = nullptr);

private:
    // The dump appended to text; with a stream, handed to it in pieces as it grows.
    void WriteTreeText(std::string& text, Common::OutputStream* stream,
                       Core::Device::ReenumeratePredicate* policy);

    const std::string id_;
    Common::Synchronization::LeafMutex selfMutex_;
    std::weak_ptr<Core::Device> self_;
    bool dying_ = false;
};

}  // namespace Schema
