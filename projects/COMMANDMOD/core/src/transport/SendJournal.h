// SendJournal: the device commands one thread sends while a journal is open, kept to go out again
// exactly as they went and have their answers compared byte for byte. A reader keeping what it
// decoded opens one around the decoding (Recording); next time it resends the commands (Resend)
// instead: with every answer equal, the old decoding stands; otherwise it decodes afresh with the
// fetched answers served in place of second sends, so the device sees each command once, in
// decoding order. Kept are the concrete transports' BMIC, SCSI, ATA and NVMe sends with address and
// cache flags, resent the same way. A journal is unfit when, while open, another kind of send went
// out, a BMIC command was retried after a pause, command timing was on, or another journal was
// opened inside it. Thread-safety: a journal belongs to the thread recording it; a finished one may
// be resent from any thread.
#pragma once

#include <memory>
#include <vector>

#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"

namespace SendJournal {

// One send: what was asked and what came back.
class Entry;
using Entries = std::vector<std::shared_ptr<const Entry>>;

struct Journal {
    Entries entries;
    // False when the sends cannot be repeated from the entries (see above).
    bool fit = true;
};

// Opens a journal on this thread for its lifetime; the one open before is reopened afterwards
// (and is unfit: the sends in between are not in it).
class Recording {
public:
    // into is emptied and receives every send. served: answers for the first sends, in order,
    // each handed out (nothing sent) when the send asks exactly what the entry asked; from the
    // first send that asks something else on, sends go out.
    explicit Recording(Journal& into, Entries served = {});
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

private:
    friend struct Access;
    Journal& journal_;
    Entries served_;
    std::size_t nextServed_ = 0;
    Recording* outer_;
};

// Sends journal's entries again in order, each as it went, appending the fresh entries to sent;
// stops after the first whose answer differs from the one kept. True when every answer was the
// same.
bool Resend(const Journal& journal, Entries& sent);

// Makes the open journal unfit; nothing without one.
void MarkUnfit();

// The command cache's sends of the same name, kept in the open journal (served from it, see
// Recording).
bool SendBmic(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::BMICRequest& request, bool bypass, bool doNotCache);
bool SendScsi(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::SCSIRequest& request, bool bypass, bool doNotCache);
bool SendAta(const DeviceAddress::Parsed& address, Interface::SysMod::Command::ATARequest& request,
             bool bypass, bool doNotCache);
bool SendNvme(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::NVMERequest& request);

}  // namespace SendJournal
