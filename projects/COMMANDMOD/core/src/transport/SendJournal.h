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
// A tap (Tap) keeps, above the journals, everything one thread asks while it is open: every send
// that goes out (those of journals opened inside it and of their resends too; not those a journal
// serves from its served entries, which did not go out) and every question that is no send of a
// concrete transport (Queried: a controller's device listing, a disk's properties), in the order
// they were asked, so that a whole reread of a controller can be asked again (Replay) and its
// answers compared. A tap is unfit on the same sends as a journal, and when a tap is opened inside
// it; the journals opened inside it do not make it unfit.
//
// Thread-safety: a journal belongs to the thread that records it, and a finished one may be read
// (resent) from any thread; sends are as thread-safe as the command cache. The same holds for a
// tap and its record; a query is run on the thread that replays it.
#pragma once

#include <functional>
#include <memory>
#include <string>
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
