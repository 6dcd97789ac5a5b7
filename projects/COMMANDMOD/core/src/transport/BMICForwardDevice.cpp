#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"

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
    auto* device = dynamic_cast<Core::Device*>(const_cast<BMICForwardDevice*>(&forward));
    if (device == nullptr) return found;
    // Empty without a parent, and for a parent that is itself outside a tree (one tree-mutex
    // round trip instead of HasParent's and GetParent's two).
    Common::shared_ptr<Core::Device> parent = device->GetParent();
    if (!parent) return found;
    if (auto* transport = dynamic_cast<BMICDevice*>(parent.Get())) {
        found.parent = std::move(parent);
        found.transport = transport;
    }
    return found;
}

}  // namespace

BMICForwardDevice::~BMICForwardDevice() = default;

std::uint16_t BMICForwardDevice::GetMaxLogicalDrives() const {
    const ParentTransport up = FindParentTransport(*this);
    return up.transport ? up.transport->GetMaxLogicalDrives() : 0;
}

std::uint16_t BMICForwardDevice::GetMaxPhysicalDrives() const {
    const ParentTransport up = FindParentTransport(*this);
    return up.transport ? up.transport->GetMaxPhysicalDrives() : 0;
}

bool BMICForwardDevice::SendBmic(BmicCommand& command) {
    const ParentTransport up = FindParentTransport(*this);
    return up.transport ? up.transport->SendBmic(command) : false;
}

std::uint32_t BMICForwardDevice::GetTransferSize(const std::uint8_t& opcode) {
    const ParentTransport up = FindParentTransport(*this);
    return up.transport ? up.transport->GetTransferSize(opcode) : 0;
}

void BMICForwardDevice::SetTransferSize(const std::uint8_t& opcode, const std::uint32_t& size) {
    const ParentTransport up = FindParentTransport(*this);
    if (up.transport) up.transport->SetTransferSize(opcode, size);
}
