// PrivateSCSICommand: sends a caller's SCSI request record for the pass-through operations.
//
// Every send copies the caller's whole record over the command's own; the transport writes the
// data into the caller's buffer, the sense into the 32 bytes that Execute supplies, which are
// then copied into the caller's sense buffer bounded by its length. The status fields land in the
// command's copy only: the caller's record itself is never written.
//
// Thread-safety: a command object belongs to one thread.
#pragma once

#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"

namespace Operations::PassThrough {

class PrivateSCSICommand : public ScsiCommand {
public:
    // skipCache: neither look the request up in the command cache nor store its reply.
    PrivateSCSICommand(const Interface::SysMod::Command::SCSIRequest& caller, bool skipCache);
    bool Send(SCSIDevice& device) override;

private:
    const Interface::SysMod::Command::SCSIRequest& caller_;
};

}  // namespace Operations::PassThrough
