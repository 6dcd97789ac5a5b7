// SendJournal: the device commands one thread sends while a journal is open, kept so that they can
// go out again later exactly as they went and their answers be compared byte for byte.
//
// A reader that keeps what it decoded from a device's answers opens a journal around the decoding
// (Recording). On the next read it sends the journal's commands again (Resend) instead of
// decoding: when every answer equals the one before, what it decoded then is what decoding now
// would give. When an answer differs, it decodes afresh with the answers Resend already fetched
// handed out in place of sending those commands a second time (Recording with served entries), so
// the device sees every command once, in the order decoding sends them.
//
// Kept are the concrete transports' BMIC, SCSI, ATA and NVMe sends (ConcreteTransports.h), with
// their address and cache flags; they go out again through the command cache the same way. A
// journal is unfit for resending when, while it was open, a send of another kind went out, a BMIC
// command was retried after a pause, the command-timing switch was on, or another journal was
// opened inside it.
//
// Thread-safety: a journal belongs to the thread that records it, and a finished one may be read
// (resent) from any thread; sends are as thread-safe as the command cache.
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
