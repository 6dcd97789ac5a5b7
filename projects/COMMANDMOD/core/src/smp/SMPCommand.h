// SMPCommand and LogicalIOCommand: the two small commands beside the SCSI commands.
//
// SMPCommand carries one SAS management request to an expander through SCSIDevice::SendSmp; the
// caller fills the request record (GetRequest) and, after Execute, judges functionResult itself: a
// delivered request counts as success whatever the expander answered. LogicalIOCommand reads or
// writes blocks of a logical drive through LogicalIODevice::Transfer. Neither builds a frame or a
// CDB, neither has the status interface; each reports success plus its transport status, and the
// command cache passes both straight on.
//
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>

#include "SYSMOD/core/src/routing/CommandRequests.h"

class SCSIDevice;
class LogicalIODevice;

class SMPCommand {
public:
    // Request zeroed; the caller fills it through GetRequest.
    SMPCommand();
    virtual ~SMPCommand();
    // Clears the low-level status, sends once; false when the low-level status is then not 0.
    bool Execute(SCSIDevice& device);
    // True when SCSIDevice::SendSmp did and the low-level status is 0.
    virtual bool Send(SCSIDevice& device);
    Interface::SysMod::Command::SMPRequest* GetRequest() { return &request_; }

protected:
    Interface::SysMod::Command::SMPRequest request_;
};

// The SMP pass-through operation's command: an SMPCommand under a class of its own.
class PrivateSMPCommand : public SMPCommand {
public:
    PrivateSMPCommand() = default;
    ~PrivateSMPCommand() override = default;
};

class LogicalIOCommand {
public:
    // Direction 2 for a write, else 0; blockSize 0 means 512.
    LogicalIOCommand(bool write, std::uint8_t* buffer, std::uint32_t length,
                     std::uint32_t blockSize, std::uint64_t lba);
    virtual ~LogicalIOCommand();
    // Clears the status word, sends once; false when the status word is then not 0.
    bool Execute(LogicalIODevice& device);
    // True when LogicalIODevice::Transfer did and the status word is 0.
    virtual bool Send(LogicalIODevice& device);
    Interface::SysMod::Command::LogicalIORequest* GetRequest() { return &request_; }

protected:
    Interface::SysMod::Command::LogicalIORequest request_;
};
