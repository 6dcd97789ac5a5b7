// BMICForwardDevice: the BMIC transport of a device below a controller (logical and physical
// drive, array, enclosure, cage, port, SEP, expander).
//
// A device class that derives from Core::Device and from this class hands each of the five BMIC
// operations to its parent device's BMIC transport, with the same arguments, and answers what
// that transport answers. A parent that forwards too hands it on, so every call ends at the
// controller's ConcreteBMICDevice: one transfer-size table, one set of drive maxima and one
// command-cache state serve the whole controller.
//
// Without a parent (detached, removed from the tree, its parent destroyed), or when the parent is
// no BMICDevice, the maxima and the transfer size are 0, a send answers false without touching
// the command's request, and a transfer size to remember is dropped. The parent is reached through
// the handle the tree holds on it (Core::Device::GetParent), so a parent that is itself outside any
// tree (the top of a detached subtree, a CloneTree copy) counts as none. An object that is not
// also a Core::Device behaves as one without a parent.
//
// A command run through BmicCommand::Execute looks the chain up once (ResolveRoute) and talks to
// the controller's transport directly for the rest of the command.
//
// Thread-safety: the parent is looked up under the tree mutex and held by its handle for the
// call, so a device removed meanwhile stays alive until the call returns; the forwarded call
// itself runs without the tree mutex (the caller's own locking applies) and is as thread-safe as
// the controller's transport.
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
