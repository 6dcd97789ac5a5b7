#include "VELDMOD/core/src/ModRoot.h"

#include <cstdint>

#include "COMMON/src/Synchronization.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/LibraryOptions.h"

namespace Schema {

namespace {

std::string NextRootId() {
    static std::atomic<std::uint32_t> counter{0};
    return "MR:" + std::to_string(counter.fetch_add(1));
}

}  // namespace

ModRoot::ModRoot() : id_(NextRootId()) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_MOD_ROOT));
    SetAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id_));
    SetAttribute(ATTR_NAME_VELDMOD_VERSION,
                 Core::AttributeValue(Core::GetLibraryVersionText() + " " + Core::GetBuildDate()));
}

ModRoot::ModRoot(const ModRoot& other)
    : CloneableInherit(other), DeviceOperationRegistry<ModRoot>(), id_(other.id_) {}

ModRoot::~ModRoot() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(selfMutex_);
    dying_ = true;
}

Common::shared_ptr<Core::Device> ModRoot::Create() {
    return (new ModRoot())->GetSelf();
}

bool ModRoot::IsSameDevice(Core::Device& other) {
    auto* root = dynamic_cast<ModRoot*>(&other);
    return root && root->id_ == id_;
}

Common::shared_ptr<Core::Device> ModRoot::GetSelf() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(selfMutex_);
    // While the last handle destroys the root nothing may own it again.
    if (dying_) return Common::shared_ptr<Core::Device>();
    std::shared_ptr<Core::Device> self = self_.lock();
    if (!self) {
        self = std::shared_ptr<Core::Device>(static_cast<Core::Device*>(this));
        self_ = self;
    }
    return Common::shared_ptr<Core::Device>(self);
}

Common::shared_ptr<Core::Device> ModRoot::Clone() {
    return (new ModRoot(*this))->GetSelf();
}

Core::OperationReturn ModRoot::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorModRoot>(*this, visitor);
}

}  // namespace Schema
