// CSMICommand: base of the CSMI commands (pausing or resuming a device's background activity).
//
// It carries one Interface::SysMod::Command::CSMIRequest and answers the status interface with
// zeros, not a known status and an empty text; Execute hands it to the device's CSMI transport.
//
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>

#include "COMMANDMOD/core/src/status/CommandStatus.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"

class CSMIDevice;

class CSMICommand : public CommandStatus {
public:
    CSMICommand() = default;
    ~CSMICommand() override = default;

    std::uint32_t GetLowLevelStatus() const override { return 0; }
    std::uint16_t GetCommandStatus() const override { return 0; }
    std::uint8_t GetScsiStatus() const override { return 0; }
    bool IsKnownStatus() const override { return false; }
    const char* GetStatusText() const override { return ""; }

    // Hands the command to CSMIDevice::SendCsmi.
    virtual bool Send(CSMIDevice& device);
    bool Execute(CSMIDevice& device) { return Send(device); }
    Interface::SysMod::Command::CSMIRequest* GetRequest() { return &request_; }

protected:
    Interface::SysMod::Command::CSMIRequest request_;
};
