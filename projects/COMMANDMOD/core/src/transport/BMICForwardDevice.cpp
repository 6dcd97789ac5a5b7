#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"

#include "COMMON/src/CrossCast.h"
#include "VELDMOD/core/src/Device.h"

namespace {

// The parent's BMIC transport, with the handle that keeps the parent alive while it is used.
struct ParentTransport {
    Common::shared_ptr<Core::Device> parent;
    BMICDevice* transport = nullptr;
};

ParentTransport FindParentTransport(const BMICForwardDevice& forward) {
    ParentTransport found;
    // The device class derives from both; the tree calls are not const but change nothing here.
    // Every command of a drive or box asks this: the cross-casts' distances are kept per class.
    auto* device = Common::CachedCrossCast<Core::Device>(*const_cast<BMICForwardDevice*>(&forward));
    if (device == nullptr) return found;
    // Empty without a parent, and for a parent that is itself outside a tree (one tree-mutex
    // round trip instead of HasParent's and GetParent's two).
    Common::shared_ptr<Core::Device> parent = device->GetParent();
    if (!parent) return found;
    if (auto* transport = Common::CachedCrossCast<BMICDevice>(*parent)) {
        found.parent = std::move(parent);
        found.transport = transport;
    }
    return found;
}

// Stands in for a missing parent: the answers of a device without one.
class NoParent final : public BMICDevice {
public:
    std::uint16_t GetMaxLogicalDrives() const override { return 0; }
    std::uint16_t GetMaxPhysicalDrives() const override { return 0; }
    bool SendBmic(BmicCommand&) override { return false; }
    std::uint32_t GetTransferSize(const std::uint8_t&) override { return 0; }
    void SetTransferSize(const std::uint8_t&, const std::uint32_t&) override {}
};

}  // namespace

BMICForwardDevice::~BMICForwardDevice() = default;

BMICDevice::Route BMICForwardDevice::ResolveRoute() {
    static NoParent none;
    const ParentTransport up = FindParentTransport(*this);
    if (up.transport == nullptr) return {&none, nullptr};
    Route route = up.transport->ResolveRoute();
    if (!route.hold) route.hold = up.parent.Std();
    return route;
}

namespace {

// The call on the parent's transport; `none` without one.
template <class Result, class Call>
Result Forwarded(const BMICForwardDevice& forward, Result none, Call call) {
    const ParentTransport up = FindParentTransport(forward);
    return up.transport ? call(*up.transport) : none;
}

}  // namespace

std::uint16_t BMICForwardDevice::GetMaxLogicalDrives() const {
    return Forwarded(*this, std::uint16_t{0},
                     [](BMICDevice& parent) { return parent.GetMaxLogicalDrives(); });
}

std::uint16_t BMICForwardDevice::GetMaxPhysicalDrives() const {
    return Forwarded(*this, std::uint16_t{0},
                     [](BMICDevice& parent) { return parent.GetMaxPhysicalDrives(); });
}

bool BMICForwardDevice::SendBmic(BmicCommand& command) {
    return Forwarded(*this, false, [&](BMICDevice& parent) { return parent.SendBmic(command); });
}

std::uint32_t BMICForwardDevice::GetTransferSize(const std::uint8_t& opcode) {
    return Forwarded(*this, std::uint32_t{0},
                     [&](BMICDevice& parent) { return parent.GetTransferSize(opcode); });
}

void BMICForwardDevice::SetTransferSize(const std::uint8_t& opcode, const std::uint32_t& size) {
    Forwarded(*this, false, [&](BMICDevice& parent) {
        parent.SetTransferSize(opcode, size);
        return true;
    });
}
