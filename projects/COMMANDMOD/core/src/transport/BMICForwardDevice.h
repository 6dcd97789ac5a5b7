// BMICForwardDevice: the BMIC transport of a device below a controller, handing each BMIC operation
// to its parent's transport, so every call ends at the controller's ConcreteBMICDevice (one size
// table, drive maxima and cache state per controller).
// Without a parent in a tree (detached, removed, a CloneTree copy's top) or with a parent that is
// no BMICDevice, maxima and transfer size are 0, a send answers false without touching the request,
// a size to remember is dropped. BmicCommand::Execute resolves the chain once (ResolveRoute).
// Thread-safety: the parent is looked up under the tree mutex and held for the call; the forwarded
// call runs without the tree mutex and is as safe as the controller's transport.
#pragma once

#include <cstdint>

#include "COMMANDMOD/core/src/transport/Transports.h"

class BMICForwardDevice : public BMICDevice {
public:
    BMICForwardDevice() = default;
    BMICForwardDevice(const BMICForwardDevice&) = default;
    BMICForwardDevice& operator=(const BMICForwardDevice&) = default;
    ~BMICForwardDevice() override;

    // The parent transport's count; 0 without one.
    std::uint16_t GetMaxLogicalDrives() const override;
    // The parent transport's count; 0 without one.
    std::uint16_t GetMaxPhysicalDrives() const override;
    // The parent transport's send; false (nothing sent) without one.
    bool SendBmic(BmicCommand& command) override;
    // The parent transport's remembered size; 0 without one.
    std::uint32_t GetTransferSize(const std::uint8_t& opcode) override;
    // Remembered by the parent transport; dropped without one.
    void SetTransferSize(const std::uint8_t& opcode, const std::uint32_t& size) override;
    // The parent transport's route (so the controller's, held by the controller's handle); without
    // one, a transport that answers as a device without parent does.
    Route ResolveRoute() override;
};
