// SendJournal: the device commands one thread sends while a journal is open, kept to go out again
// exactly as they went and have their answers compared byte for byte. A reader keeping what it
// decoded opens one around the decoding (Recording); next time it resends the commands (Resend)
// instead: with every answer equal, the old decoding stands; otherwise it decodes afresh with the
// fetched answers served in place of second sends, so the device sees each command once, in
// decoding order. Kept are the concrete transports' BMIC, SCSI, ATA and NVMe sends with address and
// cache flags. A journal is unfit when, while open, another kind of send went out, a BMIC command
// was retried after a pause, command timing was on, or another journal was opened inside it.
// Thread-safety: a journal or tap is its recording thread's; a finished one may be resent or
// replayed from any thread, one at a time (an entry may take the cache's packing of its bytes).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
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

// No journal or tap is open on this thread: a resend left out would be missed by none.
bool Quiet();
// Makes the open journal and the open tap unfit; nothing without them.
void MarkUnfit();
// Makes the open journal unfit, not the tap (for a send the tap keeps as a query).
void MarkJournalUnfit();

// One question of a tap: a send, or a query with its answer.
struct Step;
using Steps = std::vector<std::shared_ptr<const Step>>;

struct TapRecord {
    Steps steps;
    // False when the steps cannot be asked again as they were (see above).
    bool fit = true;
};

// A tap keeps, above the journals, everything one thread asks while open (every send that goes out,
// a journal's resends too; every other question, through Queried), in order, so a whole reread can
// be asked again (Replay) and compared; unfit on a journal's grounds or a tap opened inside it.
// Opens a tap on this thread for its lifetime. into is emptied and receives every step (a secret
// read as a keyed digest of its answer). served:
// answers for the first questions, in order, each handed out (nothing sent, no query run) when
// the question is the very one the step asked; from the first that asks something else on,
// questions go out.
class Tap {
public:
    explicit Tap(TapRecord& into, Steps served = {});
    ~Tap();
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;

private:
    friend struct Access;
    TapRecord& record_;
    Steps served_;
    std::size_t nextServed_ = 0;
    Tap* outer_;
};

// What a tap asked of a secret read it keeps as a keyed digest; the bytes are there only while
// the tap (or the replay that fetched them) has them to hand out: Forget wipes those of steps
// (a tap wipes its own and its served ones when it closes).
void Forget(const Steps& steps);

// Asks record's steps again in order, sends as Resend sends them and queries by running them,
// appending the fresh steps to asked; stops after the first whose answer differs from the one
// kept. True when every answer was the same. Nothing of it reaches an open tap.
bool Replay(const TapRecord& record, Steps& asked);

// A question that is no send of a concrete transport, asked by query (which answers its answer as
// text): its answer, kept with question in the open tap for a replay (or the answer of the step the
// tap serves for that very question, query then not run). Without a tap, query's answer.
std::string Queried(std::string question, std::function<std::string()> query);
// A tap is open on this thread: a caller that would make the texts for Queried asks first.
bool Tapping();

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
