#include "COMMANDMOD/core/src/transport/SendJournal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"

namespace SendJournal {

namespace {

namespace Cmd = Interface::SysMod::Command;

using Request = std::variant<Cmd::BMICRequest, Cmd::SCSIRequest, Cmd::ATARequest, Cmd::NVMERequest>;

// A caller's buffer: where, and how many bytes the send may write there.
struct Region {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};
using Regions = std::array<Region, 2>;

// The head of an answer put on the stack to be compared (a resend compares every answer's).
struct HeadBytes {
    static constexpr std::size_t kPutMost = 255;
    char bytes[2 * kPutMost];
    std::size_t size = 0;
    void append(const char* from, std::size_t n) {
        std::memcpy(bytes + size, from, n);
        size += n;
    }
};

// The values' bytes one after the other, appended at once.
template <class Out, class... T>
void Put(Out& out, const T&... values) {
    // A head takes two puts.
    static_assert((sizeof(T) + ...) <= HeadBytes::kPutMost);
    char bytes[(sizeof(T) + ...)];
    std::size_t at = 0;
    ((std::memcpy(bytes + at, &values, sizeof values), at += sizeof values), ...);
    out.append(bytes, sizeof bytes);
}

// Each request's scalar fields, one after the other (no padding bytes), and its buffers.
template <class Out>
void PutFields(Out& out, const Cmd::BMICRequest& r) {
    Put(out, r.direction, r.timeout, r.opcode, r.parameter, r.unit, r.length, r.lowLevelStatus,
        r.commandStatus, r.scsiStatus, r.senseLength, r.blockCount, r.secret);
}
template <class Out>
void PutFields(Out& out, const Cmd::SCSIRequest& r) {
    Put(out, r.direction, r.timeout, r.cdbLength, r.length, r.lowLevelStatus, r.commandStatus,
        r.scsiStatus, r.senseLength, r.secret);
}
template <class Out>
void PutFields(Out& out, const Cmd::ATARequest& r) {
    Put(out, r.direction, r.timeout, r.previousTaskFile, r.currentTaskFile, r.returnRegisters,
        r.senseResponseCode, r.length, r.lowLevelStatus, r.scsiStatus, r.outputLength);
}
template <class Out>
void PutFields(Out& out, const Cmd::NVMERequest& r) {
    Put(out, r.direction, r.timeout, r.command, r.queueId, r.length, r.lowLevelStatus, r.status);
}

Regions RegionsOf(const Cmd::BMICRequest& r) {
    return {Region{r.buffer, r.length}, Region{r.sense, r.senseLength}};
}
Regions RegionsOf(const Cmd::SCSIRequest& r) {
    return {Region{r.buffer, r.length}, Region{r.sense, r.senseLength}};
}
Regions RegionsOf(const Cmd::ATARequest& r) {
    return {Region{r.buffer, r.length}, Region{r.outputBuffer, r.outputLength}};
}
Regions RegionsOf(const Cmd::NVMERequest& r) {
    return {Region{r.buffer, r.length}, Region{}};
}

void Point(Cmd::BMICRequest& r, const Regions& at) {
    r.buffer = at[0].data;
    r.sense = at[1].data;
}
void Point(Cmd::SCSIRequest& r, const Regions& at) {
    r.buffer = at[0].data;
    r.sense = at[1].data;
}
void Point(Cmd::ATARequest& r, const Regions& at) {
    r.buffer = at[0].data;
    r.outputBuffer = at[1].data;
}
void Point(Cmd::NVMERequest& r, const Regions& at) {
    r.buffer = at[0].data;
}

// The command bytes of a SCSI request; none for the others.
std::pair<const std::uint8_t*, std::size_t> CdbOf(const Cmd::SCSIRequest& r) {
    return {r.cdb, r.cdb ? r.cdbLength : 0};
}
template <class R>
std::pair<const std::uint8_t*, std::size_t> CdbOf(const R&) {
    return {nullptr, 0};
}
void PointCdb(Cmd::SCSIRequest& r, const std::uint8_t* cdb) {
    r.cdb = cdb;
}
template <class R>
void PointCdb(R&, const std::uint8_t*) {}

// Requests that may carry secrets are never kept: a BMIC or SCSI one that says so, an ATA or NVMe
// one that sends data.
bool MaySendSecret(const Cmd::BMICRequest& r) {
    return r.secret;
}
bool MaySendSecret(const Cmd::SCSIRequest& r) {
    return r.secret;
}
template <class R>
bool MaySendSecret(const R& r) {
    return r.direction == Cmd::kDirectionOut || r.direction == Cmd::kDirectionBoth;
}

bool SendsData(std::uint32_t direction) {
    return direction == Cmd::kDirectionOut || direction == Cmd::kDirectionBoth;
}

bool Send(const DeviceAddress::Parsed& a, Cmd::BMICRequest& r, bool bypass, bool doNotCache) {
    return CommandCache::SendBmic(a, r, bypass, doNotCache);
}
bool Send(const DeviceAddress::Parsed& a, Cmd::SCSIRequest& r, bool bypass, bool doNotCache) {
    return CommandCache::SendScsi(a, r, bypass, doNotCache);
}
bool Send(const DeviceAddress::Parsed& a, Cmd::ATARequest& r, bool bypass, bool doNotCache) {
    return CommandCache::SendAta(a, r, bypass, doNotCache);
}
bool Send(const DeviceAddress::Parsed& a, Cmd::NVMERequest& r, bool, bool) {
    return CommandCache::SendNvme(a, r);
}

// A read sent again, its buffers holding anything: BMIC and SCSI reads go through the cache's
// comparing send (CommandCache::Expected); the others are cleared here first and sent.
bool SendAgain(const DeviceAddress::Parsed& a, Cmd::BMICRequest& r, bool bypass, bool doNotCache,
               CommandCache::Expected& expected) {
    return CommandCache::SendBmic(a, r, bypass, doNotCache, &expected);
}
bool SendAgain(const DeviceAddress::Parsed& a, Cmd::SCSIRequest& r, bool bypass, bool doNotCache,
               CommandCache::Expected& expected) {
    return CommandCache::SendScsi(a, r, bypass, doNotCache, &expected);
}
template <class R>
bool SendAgain(const DeviceAddress::Parsed& a, R& r, bool bypass, bool doNotCache,
               CommandCache::Expected&) {
    for (const Region& region : RegionsOf(r))
        if (region.data) std::memset(region.data, 0, region.size);
    return Send(a, r, bypass, doNotCache);
}

thread_local Recording* t_open = nullptr;

}  // namespace

class Entry {
public:
    DeviceAddress::Parsed address;
    bool bypass = false;
    bool doNotCache = false;
    // The request as asked, its buffer pointers cleared, with its command bytes and the data it
    // sends to the device (nothing for a read).
    Request asked;
    std::vector<std::uint8_t> cdb;
    std::vector<std::uint8_t> sentData;
    std::array<std::uint32_t, 2> capacity{};
    // Everything the device is asked: kind, address, flags, fields, command bytes, data sent.
    std::string question;

    bool result = false;
    // The request as answered, pointers cleared, and the answer as compared: the result, the
    // fields, then each buffer's bytes (buffer r at regionAt[r], capacity[r] bytes).
    Request answered;
    std::string answer;
    std::array<std::size_t, 2> regionAt{};

    // The held answer (CommandCache::HeldAnswerStands) a resend of this entry was last served,
    // the same as the kept one: while it stands, a resend needs neither the send nor the
    // comparison. A copy (a fresh entry made from this one) has none.
    struct HeldStamp {
        mutable std::atomic<std::uint64_t> value{0};
        HeldStamp() = default;
        HeldStamp(const HeldStamp&) {}
        HeldStamp& operator=(const HeldStamp&) {
            value.store(0, std::memory_order_relaxed);
            return *this;
        }
    } held;
};

struct Access {
    static void MarkUnfit(Recording& open) { open.journal_.fit = false; }

    template <class R>
    static void Ask(Entry& e, const DeviceAddress::Parsed& address, const R& r, bool bypass,
                    bool doNotCache) {
        e.address = address;
        e.bypass = bypass;
        e.doNotCache = doNotCache;
        R cleared = r;
        Point(cleared, Regions{});
        PointCdb(cleared, nullptr);
        e.asked = cleared;
        const Regions regions = RegionsOf(r);
        for (std::size_t i = 0; i < regions.size(); ++i)
            e.capacity[i] = regions[i].data ? regions[i].size : 0;
        const auto [cdb, cdbSize] = CdbOf(r);
        e.cdb.assign(cdb, cdb + cdbSize);
        if (SendsData(r.direction) && regions[0].data)
            e.sentData.assign(regions[0].data, regions[0].data + regions[0].size);
        e.question.clear();
        const auto kind = static_cast<std::uint8_t>(Request(r).index());
        const std::size_t addressSize = address.Text().size();
        Put(e.question, kind, bypass, doNotCache, addressSize);
        e.question += address.Text();
        PutFields(e.question, r);
        e.question.append(e.cdb.begin(), e.cdb.end());
        e.question.append(e.sentData.begin(), e.sentData.end());
    }

    // The answer's result and fields, as Answer puts them first.
    template <class R>
    static void PutHead(std::string& answer, const R& r, bool result) {
        answer.clear();
        Put(answer, result);
        PutFields(answer, r);
    }
    // Whether the kept answer's head is the one the answer would put.
    template <class R>
    static bool SameHead(const Entry& kept, const R& r, bool result) {
        HeadBytes head;
        Put(head, result);
        PutFields(head, r);
        return kept.regionAt[0] == head.size &&
               std::memcmp(kept.answer.data(), head.bytes, head.size) == 0;
    }

    template <class R>
    static void Answer(Entry& e, const R& r, const Regions& regions, bool result) {
        e.result = result;
        R cleared = r;
        Point(cleared, Regions{});
        PointCdb(cleared, nullptr);
        e.answered = cleared;
        PutHead(e.answer, r, result);
        for (std::size_t i = 0; i < regions.size(); ++i) {
            e.regionAt[i] = e.answer.size();
            if (e.capacity[i] != 0)
                e.answer.append(reinterpret_cast<const char*>(regions[i].data), e.capacity[i]);
        }
    }

    template <class R>
    static void Serve(const Entry& s, R& r) {
        const Regions regions = RegionsOf(r);
        const auto [cdb, cdbSize] = CdbOf(r);
        (void)cdbSize;
        r = std::get<R>(s.answered);
        Point(r, regions);
        PointCdb(r, cdb);
        for (std::size_t i = 0; i < regions.size(); ++i)
            if (s.capacity[i] != 0)
                std::memcpy(regions[i].data, s.answer.data() + s.regionAt[i], s.capacity[i]);
    }

    template <class R>
    static bool Kept(const DeviceAddress::Parsed& address, R& request, bool bypass,
                     bool doNotCache) {
        Recording* open = t_open;
        if (!open) return Send(address, request, bypass, doNotCache);
        if (CommandTimingEnabled() || MaySendSecret(request)) {
            MarkUnfit(*open);
            return Send(address, request, bypass, doNotCache);
        }
        auto entry = std::make_shared<Entry>();
        Ask(*entry, address, request, bypass, doNotCache);
        if (open->nextServed_ < open->served_.size()) {
            const std::shared_ptr<const Entry>& served = open->served_[open->nextServed_];
            if (served->question == entry->question &&
                std::holds_alternative<R>(served->answered)) {
                ++open->nextServed_;
                Serve(*served, request);
                // The buffer now holds this answer: a send after it (a retry) finds it written.
                if constexpr (requires { request.bufferZero; }) request.bufferZero = false;
                open->journal_.entries.push_back(served);
                return served->result;
            }
            open->served_.clear();
        }
        const Regions regions = RegionsOf(request);
        const bool result = Send(address, request, bypass, doNotCache);
        Answer(*entry, request, regions, result);
        open->journal_.entries.push_back(std::move(entry));
        return result;
    }

    // Sends kept again as it went. True when the answer is the same; else fresh holds the entry
    // of this send.
    template <class R>
    static bool Again(const Entry& kept, std::shared_ptr<Entry>& fresh) {
        if constexpr (std::is_same_v<R, Cmd::BMICRequest>) {
            const std::uint64_t stamp = kept.held.value.load(std::memory_order_relaxed);
            if (stamp != 0 && CommandCache::HeldAnswerStands(kept.address, std::get<R>(kept.asked),
                                                             kept.bypass, stamp))
                return true;
        }
        // One set of buffers per thread: a resend that answers the same keeps nothing of its own.
        thread_local std::array<std::vector<std::uint8_t>, 2> buffers;
        R request = std::get<R>(kept.asked);
        if constexpr (requires { request.bufferZero; }) request.bufferZero = false;
        // A read's buffers are not cleared here: the send clears them, or leaves them when its
        // answer comes from memory equal to the kept one (nothing then needs the bytes).
        const bool read = request.direction == Cmd::kDirectionIn;
        Regions regions;
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            if (kept.capacity[i] == 0) continue;
            if (read)
                buffers[i].resize(std::max<std::size_t>(buffers[i].size(), kept.capacity[i]));
            else
                buffers[i].assign(kept.capacity[i], 0);
            regions[i] = Region{buffers[i].data(), kept.capacity[i]};
        }
        if (!kept.sentData.empty() && kept.capacity[0] != 0)
            std::memcpy(buffers[0].data(), kept.sentData.data(),
                        std::min<std::size_t>(kept.sentData.size(), kept.capacity[0]));
        Point(request, regions);
        PointCdb(request, kept.cdb.empty() ? nullptr : kept.cdb.data());
        CommandCache::Expected expected;
        const auto keptBytes = [&kept](std::size_t i) {
            return kept.capacity[i] == 0 ? nullptr
                                         : reinterpret_cast<const std::uint8_t*>(
                                               kept.answer.data() + kept.regionAt[i]);
        };
        expected.data = keptBytes(0);
        expected.sense = keptBytes(1);
        const bool result =
            read ? SendAgain(kept.address, request, kept.bypass, kept.doNotCache, expected)
                 : Send(kept.address, request, kept.bypass, kept.doNotCache);
        if (expected.same) {
            // The buffers hold the kept bytes, unwritten: only the result and fields can differ.
            if (SameHead(kept, request, result)) {
                kept.held.value.store(expected.heldStamp, std::memory_order_relaxed);
                return true;
            }
            for (std::size_t i = 0; i < regions.size(); ++i)
                if (kept.capacity[i] != 0)
                    std::memcpy(regions[i].data, keptBytes(i), kept.capacity[i]);
        } else {
            // Compared in place: the answer's head, then each buffer against its kept bytes.
            bool same = SameHead(kept, request, result);
            for (std::size_t i = 0; same && i < regions.size(); ++i)
                if (kept.capacity[i] != 0)
                    same = std::memcmp(regions[i].data, keptBytes(i), kept.capacity[i]) == 0;
            if (same) return true;
        }
        fresh = std::make_shared<Entry>(kept);
        Answer(*fresh, request, regions, result);
        return false;
    }
};

Recording::Recording(Journal& into, Entries served)
    : journal_(into), served_(std::move(served)), outer_(t_open) {
    if (outer_) outer_->journal_.fit = false;
    journal_.entries.clear();
    journal_.fit = true;
    t_open = this;
}

Recording::~Recording() {
    t_open = outer_;
}

bool Resend(const Journal& journal, Entries& sent) {
    // These sends bypass the open journal: it cannot repeat them.
    MarkUnfit();
    // One allocation for what comes back: every discovery resends each logical drive's journal.
    sent.reserve(sent.size() + journal.entries.size());
    for (const auto& kept : journal.entries) {
        std::shared_ptr<Entry> fresh;
        bool same = false;
        switch (kept->asked.index()) {
            case 0:
                same = Access::Again<Cmd::BMICRequest>(*kept, fresh);
                break;
            case 1:
                same = Access::Again<Cmd::SCSIRequest>(*kept, fresh);
                break;
            case 2:
                same = Access::Again<Cmd::ATARequest>(*kept, fresh);
                break;
            default:
                same = Access::Again<Cmd::NVMERequest>(*kept, fresh);
                break;
        }
        if (same) {
            sent.push_back(kept);
            continue;
        }
        sent.push_back(std::move(fresh));
        return false;
    }
    return true;
}

void MarkUnfit() {
    if (t_open) Access::MarkUnfit(*t_open);
}

bool SendBmic(const DeviceAddress::Parsed& address, Cmd::BMICRequest& request, bool bypass,
              bool doNotCache) {
    return Access::Kept(address, request, bypass, doNotCache);
}

bool SendScsi(const DeviceAddress::Parsed& address, Cmd::SCSIRequest& request, bool bypass,
              bool doNotCache) {
    return Access::Kept(address, request, bypass, doNotCache);
}

bool SendAta(const DeviceAddress::Parsed& address, Cmd::ATARequest& request, bool bypass,
             bool doNotCache) {
    return Access::Kept(address, request, bypass, doNotCache);
}

bool SendNvme(const DeviceAddress::Parsed& address, Cmd::NVMERequest& request) {
    return Access::Kept(address, request, false, false);
}

}  // namespace SendJournal
