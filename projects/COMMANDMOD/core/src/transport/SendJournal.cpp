#include "COMMANDMOD/core/src/transport/SendJournal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/cache/PackedBytes.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"

namespace SendJournal {

namespace {

namespace Cmd = Interface::SysMod::Command;

// The kinds of request a journal keeps, numbered in this order (Entry::kind).
template <class R>
constexpr std::uint8_t kKindOf = std::is_same_v<R, Cmd::BMICRequest>   ? 0
                                 : std::is_same_v<R, Cmd::SCSIRequest> ? 1
                                 : std::is_same_v<R, Cmd::ATARequest>  ? 2
                                                                       : 3;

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

// Each request's scalar fields (all but its buffer pointers and BMIC's bufferZero, which a send
// clears), in the order they are put; a request is made again from them (TakeFields).
template <class R>
requires std::is_same_v<std::remove_const_t<R>, Cmd::BMICRequest>
auto ScalarFields(R& r) {
    return std::tie(r.direction, r.timeout, r.opcode, r.parameter, r.unit, r.length,
                    r.lowLevelStatus, r.commandStatus, r.scsiStatus, r.senseLength, r.blockCount,
                    r.secret, r.changes, r.held);
}
template <class R>
requires std::is_same_v<std::remove_const_t<R>, Cmd::SCSIRequest>
auto ScalarFields(R& r) {
    return std::tie(r.direction, r.timeout, r.cdbLength, r.length, r.lowLevelStatus,
                    r.commandStatus, r.scsiStatus, r.senseLength, r.secret);
}
template <class R>
requires std::is_same_v<std::remove_const_t<R>, Cmd::ATARequest>
auto ScalarFields(R& r) {
    return std::tie(r.direction, r.timeout, r.previousTaskFile, r.currentTaskFile,
                    r.returnRegisters, r.senseResponseCode, r.length, r.lowLevelStatus,
                    r.scsiStatus, r.outputLength);
}
template <class R>
requires std::is_same_v<std::remove_const_t<R>, Cmd::NVMERequest>
auto ScalarFields(R& r) {
    return std::tie(r.direction, r.timeout, r.command, r.queueId, r.length, r.lowLevelStatus,
                    r.status);
}

// The request's scalar fields, one after the other (no padding bytes).
template <class Out, class R>
void PutFields(Out& out, const R& r) {
    std::apply([&out](const auto&... values) { Put(out, values...); }, ScalarFields(r));
}

// The bytes PutFields puts for a request of kind R.
template <class R>
constexpr std::size_t kFieldsSize = [] {
    using Tied = decltype(ScalarFields(std::declval<R&>()));
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return (sizeof(std::remove_reference_t<std::tuple_element_t<I, Tied>>) + ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Tied>>{});
}();
constexpr std::size_t FieldsSize(std::uint8_t kind) {
    switch (kind) {
        case kKindOf<Cmd::BMICRequest>:
            return kFieldsSize<Cmd::BMICRequest>;
        case kKindOf<Cmd::SCSIRequest>:
            return kFieldsSize<Cmd::SCSIRequest>;
        case kKindOf<Cmd::ATARequest>:
            return kFieldsSize<Cmd::ATARequest>;
        default:
            return kFieldsSize<Cmd::NVMERequest>;
    }
}

// The request PutFields put at bytes, its pointers null.
template <class R>
R TakeFields(const char* bytes) {
    R r{};
    std::apply(
        [&bytes](auto&... values) {
            ((std::memcpy(&values, bytes, sizeof values), bytes += sizeof values), ...);
        },
        ScalarFields(r));
    return r;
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

// A send whose answer a journal keeps: answered gets the cache's packing of the answer's data
// where it has one (CommandCache::SendBmic), so entry and cache share one copy.
bool SendKeeping(const DeviceAddress::Parsed& a, Cmd::BMICRequest& r, bool bypass, bool doNotCache,
                 CommandCache::PackedBytes& answered) {
    return CommandCache::SendBmic(a, r, bypass, doNotCache, nullptr, &answered);
}
bool SendKeeping(const DeviceAddress::Parsed& a, Cmd::SCSIRequest& r, bool bypass, bool doNotCache,
                 CommandCache::PackedBytes& answered) {
    return CommandCache::SendScsi(a, r, bypass, doNotCache, nullptr, &answered);
}
template <class R>
bool SendKeeping(const DeviceAddress::Parsed& a, R& r, bool bypass, bool doNotCache,
                 CommandCache::PackedBytes&) {
    return Send(a, r, bypass, doNotCache);
}

// A read sent again, its buffers holding anything: BMIC and SCSI reads go through the cache's
// comparing send (CommandCache::Expected), answered getting the cache's packing of a changed
// answer (SendKeeping); the others are cleared here first and sent.
bool SendAgain(const DeviceAddress::Parsed& a, Cmd::BMICRequest& r, bool bypass, bool doNotCache,
               CommandCache::Expected& expected, CommandCache::PackedBytes& answered) {
    return CommandCache::SendBmic(a, r, bypass, doNotCache, &expected, &answered);
}
bool SendAgain(const DeviceAddress::Parsed& a, Cmd::SCSIRequest& r, bool bypass, bool doNotCache,
               CommandCache::Expected& expected, CommandCache::PackedBytes& answered) {
    return CommandCache::SendScsi(a, r, bypass, doNotCache, &expected, &answered);
}
template <class R>
bool SendAgain(const DeviceAddress::Parsed& a, R& r, bool bypass, bool doNotCache,
               CommandCache::Expected&, CommandCache::PackedBytes&) {
    for (const Region& region : RegionsOf(r))
        if (region.data) std::memset(region.data, 0, region.size);
    return Send(a, r, bypass, doNotCache);
}

thread_local Recording* t_open = nullptr;
thread_local Tap* t_tap = nullptr;

// SipHash-2-4 of bytes under the process's own random key: what a tap keeps of a secret answer,
// which tells a changed answer from the same one and, without the key, nothing of the bytes.
std::uint64_t SecretDigest(const char* bytes, std::size_t size) {
    static const std::array<std::uint64_t, 2> key = [] {
        std::random_device device;
        std::array<std::uint64_t, 2> k{};
        for (auto& word : k)
            word =
                (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(device());
        return k;
    }();
    const auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    std::uint64_t v0 = 0x736f6d6570736575ull ^ key[0], v1 = 0x646f72616e646f6dull ^ key[1];
    std::uint64_t v2 = 0x6c7967656e657261ull ^ key[0], v3 = 0x7465646279746573ull ^ key[1];
    const auto round = [&] {
        v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
        v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
        v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
        v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
    };
    const auto absorb = [&](std::uint64_t m) {
        v3 ^= m;
        round(), round();
        v0 ^= m;
    };
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t m = 0;
        for (int b = 7; b >= 0; --b)
            m = (m << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(b)]);
        absorb(m);
    }
    std::uint64_t last = static_cast<std::uint64_t>(size) << 56;
    for (std::size_t b = 0; at + b < size; ++b)
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + b])) << (8 * b);
    absorb(last);
    v2 ^= 0xff;
    round(), round(), round(), round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// Overwrites text and lets its memory go.
void WipeText(std::string& text) {
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    text.clear();
    text.shrink_to_fit();
}

// A BMIC or SCSI read may carry a secret a tap digests; anything else that may is not kept.
bool SealableSecret(const Cmd::BMICRequest& r) {
    return r.direction == Cmd::kDirectionIn;
}
bool SealableSecret(const Cmd::SCSIRequest& r) {
    return r.direction == Cmd::kDirectionIn;
}
template <class R>
bool SealableSecret(const R&) {
    return false;
}

// An entry's question: in place up to kInPlace bytes (every read's), else on the heap. A reread
// keeps thousands of entries, and a question of its own allocation cost each a block.
class JournalQuestion {
public:
    static constexpr std::size_t kInPlace = 44;

    JournalQuestion() noexcept = default;
    JournalQuestion(const JournalQuestion& other) { append(other.data(), other.size_); }
    JournalQuestion& operator=(const JournalQuestion& other) {
        if (this != &other) {
            clear();
            append(other.data(), other.size_);
        }
        return *this;
    }
    ~JournalQuestion() { clear(); }

    const char* data() const noexcept { return size_ <= kInPlace ? bytes_ : Far(); }
    std::size_t size() const noexcept { return size_; }
    std::string_view view() const noexcept { return {data(), size_}; }
    bool operator==(const JournalQuestion& other) const noexcept { return view() == other.view(); }

    void clear() noexcept {
        if (size_ > kInPlace) delete[] Far();
        size_ = 0;
    }
    // from may be null when n is 0 (a request without command bytes).
    void append(const char* from, std::size_t n) {
        if (n == 0) return;
        const std::size_t total = size_ + n;
        if (total <= kInPlace) {
            std::memcpy(bytes_ + size_, from, n);
            size_ = static_cast<std::uint32_t>(total);
            return;
        }
        char* grown = new char[total];
        std::memcpy(grown, data(), size_);
        std::memcpy(grown + size_, from, n);
        clear();
        std::memcpy(bytes_, &grown, sizeof grown);
        size_ = static_cast<std::uint32_t>(total);
    }

private:
    char* Far() const noexcept {
        char* far = nullptr;
        std::memcpy(&far, bytes_, sizeof far);
        return far;
    }

    // The bytes, or past kInPlace the address of the heap's.
    char bytes_[kInPlace];
    std::uint32_t size_ = 0;
};
static_assert(sizeof(char*) <= JournalQuestion::kInPlace);

}  // namespace

// A reread keeps thousands of entries: the small members stand together, with no padding between
// them.
class Entry {
public:
    // Shared by the entries of one address (SharedJournalAddress).
    std::shared_ptr<const DeviceAddress::Parsed> address;
    // Everything the device is asked but the address: kind, flags, the request's fields as asked
    // (AskedOf makes the request again from them), then its command bytes (cdbSize) and the data
    // it sends to the device (sentSize, nothing for a read) at the end, where a resend takes them
    // from (CdbBytes, SentBytes): a reread keeps thousands of entries, so none keeps a request.
    JournalQuestion question;
    std::array<std::uint32_t, 2> capacity{};
    std::uint32_t sentSize = 0;
    bool bypass = false;
    bool doNotCache = false;
    // The request's kind (kKindOf).
    std::uint8_t kind = 0;
    std::uint8_t cdbSize = 0;

    bool result = false;
    // second holds zeros only (a sense that says nothing, mostly): a resend finds a sense from
    // memory that is none equal without comparing it. Then second is kept empty unless the read
    // is secret (its bytes are digested and wiped): SecondBytes stands for it.
    bool quietSecond = false;
    // A read flagged secret (a tap keeps it, no journal does): compared by its head and a keyed
    // digest of its buffers' bytes (SecretDigest); data and second hold the bytes only while the
    // tap that asked (or the replay that fetched) them is open, to be handed out (Forget).
    bool secret = false;
    std::uint64_t digest = 0;

    // The request's fields as answered, null when they are the fields asked (mostly: a read moves
    // what it asked and succeeds), and the answer as compared: its head (HeadOf: the result, then
    // the fields), the first buffer's capacity[0] bytes packed (a read's answer is mostly zeros)
    // and the second's capacity[1] bytes as they came (a sense, an ATA request's output
    // registers: a few bytes). data is mutable for Forget and for a resend that found the same
    // bytes in memory under another packing, which it takes (Resent): the entries asking one read
    // come to share the cache's, and a later resend finds them equal without comparing bytes.
    std::shared_ptr<const std::string> answeredFields;
    mutable CommandCache::PackedBytes data;
    mutable std::string second;
};

namespace {

// The longest quiet second buffer kept as none.
constexpr std::size_t kMostQuietSecond = 256;

// The second buffer's kept bytes: a quiet one kept as none reads as zeros.
const char* SecondBytes(const Entry& e) {
    static constexpr char kZeros[kMostQuietSecond] = {};
    return e.second.empty() && e.quietSecond ? kZeros : e.second.data();
}
std::string_view SecondView(const Entry& e) {
    return {SecondBytes(e), e.second.empty() && e.quietSecond ? e.capacity[1] : e.second.size()};
}

const std::uint8_t* SentBytes(const Entry& e) {
    return reinterpret_cast<const std::uint8_t*>(e.question.data() + e.question.size() -
                                                 e.sentSize);
}
// Null when the request has none.
const std::uint8_t* CdbBytes(const Entry& e) {
    return e.cdbSize != 0 ? SentBytes(e) - e.cdbSize : nullptr;
}

// Where the question's fields begin: after the kind and the two flags.
constexpr std::size_t kAskedFieldsAt = 3;

// The fields of the request as answered (PutFields).
const char* AnsweredFields(const Entry& e) {
    return e.answeredFields ? e.answeredFields->data() : e.question.data() + kAskedFieldsAt;
}

// The request as asked and as answered, its pointers null.
template <class R>
R AskedOf(const Entry& e) {
    return TakeFields<R>(e.question.data() + kAskedFieldsAt);
}
template <class R>
R AnsweredOf(const Entry& e) {
    return TakeFields<R>(AnsweredFields(e));
}

// The answer's head: the result, then the answered request's fields.
HeadBytes HeadOf(const Entry& e) {
    HeadBytes head;
    Put(head, e.result);
    head.append(AnsweredFields(e), FieldsSize(e.kind));
    return head;
}

bool SameHeadBytes(const HeadBytes& a, const HeadBytes& b) {
    return a.size == b.size && std::memcmp(a.bytes, b.bytes, a.size) == 0;
}

// Whether two entries of one question answered alike.
bool SameJournalAnswer(const Entry& a, const Entry& b) {
    if (a.secret != b.secret || !SameHeadBytes(HeadOf(a), HeadOf(b))) return false;
    return a.secret ? a.digest == b.digest : a.data == b.data && SecondView(a) == SecondView(b);
}

}  // namespace

// A query a tap kept: what was asked, what came back, and how to ask it again.
struct Query {
    std::string question;
    std::string answer;
    std::function<std::string()> ask;
};

struct Step {
    // A send, or else a query.
    std::shared_ptr<const Entry> send;
    std::shared_ptr<const Query> query;
};

namespace {

// Whether two entries ask the same.
bool SameJournalQuestion(const Entry& a, const Entry& b) {
    return a.question == b.question &&
           (a.address == b.address || a.address->Text() == b.address->Text());
}

// The address of an entry, shared with the entries made for it before on this thread: a reread's
// sends go to a few addresses (a controller's drives are sent their BMIC commands through it), and
// an address text runs to hundreds of bytes.
std::shared_ptr<const DeviceAddress::Parsed> SharedJournalAddress(
    const DeviceAddress::Parsed& address) {
    thread_local std::array<std::shared_ptr<const DeviceAddress::Parsed>, 8> recent;
    thread_local std::size_t next = 0;
    for (const auto& held : recent)
        if (held && held->Text() == address.Text()) return held;
    auto made = std::make_shared<const DeviceAddress::Parsed>(address);
    recent[next++ % recent.size()] = made;
    return made;
}

// The steps of the open tap's sends by what they asked: a reread asks many a read again and again
// (a drive's identify in every pass that reads the drive) and is answered alike, and one step then
// stands for every such send. Keyed by a hash of the address object and the question, confirmed
// by comparing both; emptied as a tap opens and closes.
thread_local std::unordered_map<std::uint64_t, std::shared_ptr<const Step>> t_tapSends;

std::uint64_t TapSendKey(const Entry& e) {
    return std::hash<std::string_view>()(e.question.view()) ^
           (reinterpret_cast<std::uintptr_t>(e.address.get()) * 0x9E3779B97F4A7C15ull);
}

// Whether a, kept already, can stand for b: the same question to the same address, answered
// alike, neither a secret read.
bool SameSend(const Entry& a, const Entry& b) {
    return !a.secret && !b.secret && a.address == b.address && a.question == b.question &&
           a.capacity == b.capacity && a.bypass == b.bypass && a.doNotCache == b.doNotCache &&
           SameJournalAnswer(a, b);
}

}  // namespace

struct Access {
    static void MarkUnfit(Recording& open) { open.journal_.fit = false; }
    static void MarkUnfit(Tap& tap) { tap.record_.fit = false; }

    // The open tap keeps step.
    static void TapKeep(std::shared_ptr<const Step> step) {
        if (t_tap) t_tap->record_.steps.push_back(std::move(step));
    }
    static void TapKeep(const std::shared_ptr<const Entry>& entry) {
        if (!t_tap) return;
        auto step = std::make_shared<Step>();
        step->send = entry;
        t_tap->record_.steps.push_back(std::move(step));
    }
    // The open tap keeps a send that went out: the step of an earlier send it repeats exactly
    // (t_tapSends), else a step of its own. Answers the entry kept.
    static std::shared_ptr<const Entry> TapKeepSent(std::shared_ptr<const Entry> entry) {
        if (!t_tap) return entry;
        std::shared_ptr<const Step>& known = t_tapSends[TapSendKey(*entry)];
        if (!known || !SameSend(*known->send, *entry)) {
            auto step = std::make_shared<Step>();
            step->send = std::move(entry);
            known = std::move(step);
        }
        t_tap->record_.steps.push_back(known);
        return known->send;
    }
    // The step the open tap serves for a send asking what asked asks, or for a query asking
    // question; taken (the next one is served next). Empty when the tap serves nothing (more):
    // from a question that differs on, it serves nothing.
    static std::shared_ptr<const Step> TapServe(const Entry* asked, const std::string* question) {
        Tap* tap = t_tap;
        if (!tap || tap->nextServed_ >= tap->served_.size()) return nullptr;
        const std::shared_ptr<const Step>& next = tap->served_[tap->nextServed_];
        const bool same = asked ? next->send && SameJournalQuestion(*next->send, *asked)
                                : next->query && next->query->question == *question;
        if (!same) {
            tap->served_.clear();
            return nullptr;
        }
        ++tap->nextServed_;
        return next;
    }

    template <class R>
    static void Ask(Entry& e, const DeviceAddress::Parsed& address, const R& r, bool bypass,
                    bool doNotCache) {
        e.address = SharedJournalAddress(address);
        e.bypass = bypass;
        e.doNotCache = doNotCache;
        e.kind = kKindOf<R>;
        const Regions regions = RegionsOf(r);
        for (std::size_t i = 0; i < regions.size(); ++i)
            e.capacity[i] = regions[i].data ? regions[i].size : 0;
        const auto [cdb, cdbSize] = CdbOf(r);
        const bool sends = SendsData(r.direction) && regions[0].data;
        e.cdbSize = static_cast<std::uint8_t>(cdbSize);
        e.sentSize = sends ? regions[0].size : 0;
        e.question.clear();
        Put(e.question, e.kind, bypass, doNotCache);
        PutFields(e.question, r);
        e.question.append(reinterpret_cast<const char*>(cdb), cdbSize);
        if (sends) e.question.append(reinterpret_cast<const char*>(regions[0].data), e.sentSize);
    }

    // Whether the kept answer's head is the one the answer would put.
    template <class R>
    static bool SameHead(const Entry& kept, const R& r, bool result) {
        HeadBytes head;
        Put(head, result);
        PutFields(head, r);
        return SameHeadBytes(HeadOf(kept), head);
    }

    // The answer's data packed: the cache's packing of this send's answer when it has one (a
    // reread asks a drive's identify of every pass that reads the drive, the cache serves all but
    // the first), so the entries and the cache share one copy.
    static CommandCache::PackedBytes KeptData(const std::uint8_t* bytes, std::uint32_t length,
                                              const CommandCache::PackedBytes* cached) {
        if (cached && cached->Length() == length) return *cached;
        return CommandCache::PackedBytes(bytes, length);
    }

    template <class R>
    static void Answer(Entry& e, const R& r, const Regions& regions, bool result,
                       const CommandCache::PackedBytes* cached = nullptr) {
        e.result = result;
        HeadBytes fields;
        PutFields(fields, r);
        if (std::memcmp(fields.bytes, e.question.data() + kAskedFieldsAt, fields.size) == 0)
            e.answeredFields.reset();
        else
            e.answeredFields = std::make_shared<const std::string>(fields.bytes, fields.size);
        // A secret read's bytes are packed apart: only they are wiped when the tap forgets them.
        if (e.capacity[0] == 0)
            e.data = CommandCache::PackedBytes();
        else if (MaySendSecret(r))
            e.data = CommandCache::PackedBytes(regions[0].data, e.capacity[0]);
        else
            e.data = KeptData(regions[0].data, e.capacity[0], cached);
        e.second.assign(reinterpret_cast<const char*>(regions[1].data),
                        regions[1].data ? e.capacity[1] : 0);
        const auto* second = reinterpret_cast<const std::uint8_t*>(e.second.data());
        e.quietSecond = CommandCache::AllZero(second, second + e.second.size());
        // A sense that says nothing takes no block (most of a reread's); a secret read's is
        // digested as it came.
        if (e.quietSecond && !MaySendSecret(r) && e.second.size() <= kMostQuietSecond) {
            e.second.clear();
            e.second.shrink_to_fit();
        }
    }

    template <class R>
    static void Serve(const Entry& s, R& r) {
        const Regions regions = RegionsOf(r);
        const auto [cdb, cdbSize] = CdbOf(r);
        (void)cdbSize;
        r = AnsweredOf<R>(s);
        Point(r, regions);
        PointCdb(r, cdb);
        Unpack(s, regions);
    }
    // Writes the kept bytes to the buffers.
    static void Unpack(const Entry& s, const Regions& regions) {
        if (s.capacity[0] != 0) s.data.Unpack(regions[0].data, s.capacity[0], false);
        if (s.capacity[1] != 0) std::memcpy(regions[1].data, SecondBytes(s), s.capacity[1]);
    }

    // A secret read's answer as a tap keeps it: its digest, the bytes only until the tap forgets
    // them.
    static void Seal(Entry& e, const Regions& regions) {
        e.secret = true;
        e.digest = SecretDigest(reinterpret_cast<const char*>(regions[0].data),
                                regions[0].data ? e.capacity[0] : 0) ^
                   (SecretDigest(e.second.data(), e.second.size()) * 0x9E3779B97F4A7C15ull);
    }
    // Whether served can be handed out: a secret one only while its bytes are there.
    static bool Servable(const Entry& served) {
        return !served.secret || served.data.Length() == served.capacity[0];
    }

    // Hands served's answer out for request.
    template <class R>
    static bool ServeKept(const std::shared_ptr<const Entry>& served, R& request) {
        Serve(*served, request);
        // The buffer now holds this answer: a send after it (a retry) finds it written.
        if constexpr (requires { request.bufferZero; }) request.bufferZero = false;
        return served->result;
    }

    template <class R>
    static bool Kept(const DeviceAddress::Parsed& address, R& request, bool bypass,
                     bool doNotCache) {
        Recording* open = t_open;
        if (!open && !t_tap) return Send(address, request, bypass, doNotCache);
        if (CommandTimingEnabled()) {
            SendJournal::MarkUnfit();
            return Send(address, request, bypass, doNotCache);
        }
        if (MaySendSecret(request)) {
            // No journal keeps it; a tap keeps a secret read digested.
            if (open) MarkUnfit(*open);
            if (!t_tap || !SealableSecret(request)) {
                if (t_tap) MarkUnfit(*t_tap);
                return Send(address, request, bypass, doNotCache);
            }
            return KeptSecret(address, request, bypass, doNotCache);
        }
        auto entry = std::make_shared<Entry>();
        Ask(*entry, address, request, bypass, doNotCache);
        if (open && open->nextServed_ < open->served_.size()) {
            const std::shared_ptr<const Entry>& served = open->served_[open->nextServed_];
            if (SameJournalQuestion(*served, *entry) && served->kind == kKindOf<R>) {
                ++open->nextServed_;
                // Not sent: the tap keeps the send that fetched it.
                open->journal_.entries.push_back(served);
                return ServeKept(served, request);
            }
            open->served_.clear();
        }
        if (const auto step = TapServe(entry.get(), nullptr);
            step && step->send->kind == kKindOf<R> && !step->send->secret) {
            if (open) open->journal_.entries.push_back(step->send);
            TapKeep(step);
            return ServeKept(step->send, request);
        }
        const Regions regions = RegionsOf(request);
        CommandCache::PackedBytes answered;
        const bool result = SendKeeping(address, request, bypass, doNotCache, answered);
        Answer(*entry, request, regions, result, &answered);
        std::shared_ptr<const Entry> kept = TapKeepSent(std::move(entry));
        if (open) open->journal_.entries.push_back(std::move(kept));
        return result;
    }

    // A secret read the open tap keeps sealed (it is served the bytes a replay fetched).
    template <class R>
    static bool KeptSecret(const DeviceAddress::Parsed& address, R& request, bool bypass,
                           bool doNotCache) {
        auto entry = std::make_shared<Entry>();
        Ask(*entry, address, request, bypass, doNotCache);
        if (const auto step = TapServe(entry.get(), nullptr);
            step && step->send->kind == kKindOf<R> && step->send->secret && Servable(*step->send)) {
            TapKeep(step);
            return ServeKept(step->send, request);
        }
        const Regions regions = RegionsOf(request);
        const bool result = Send(address, request, bypass, doNotCache);
        Answer(*entry, request, regions, result);
        Seal(*entry, regions);
        TapKeep(entry);
        return result;
    }

    // Sends kept again as it went; the open tap keeps the send. True when the answer is the same;
    // else fresh holds the entry of this send.
    template <class R>
    static bool Again(const std::shared_ptr<const Entry>& keptEntry,
                      std::shared_ptr<Entry>& fresh) {
        const Entry& kept = *keptEntry;
        if (const auto step = TapServe(&kept, nullptr); step && Servable(*step->send)) {
            TapKeep(step);
            if (step->send == keptEntry || SameJournalAnswer(*step->send, kept)) return true;
            fresh = std::make_shared<Entry>(*step->send);
            return false;
        }
        if (kept.secret) {
            // Sent afresh and digested: fresh holds its bytes either way, to be handed out.
            fresh = std::make_shared<Entry>(kept);
            R request = AskedOf<R>(kept);
            thread_local std::array<std::vector<std::uint8_t>, 2> buffers;
            Regions regions;
            for (std::size_t i = 0; i < buffers.size(); ++i) {
                if (kept.capacity[i] == 0) continue;
                buffers[i].assign(kept.capacity[i], 0);
                regions[i] = Region{buffers[i].data(), kept.capacity[i]};
            }
            Point(request, regions);
            PointCdb(request, CdbBytes(kept));
            const bool result = Send(*kept.address, request, kept.bypass, kept.doNotCache);
            Answer(*fresh, request, regions, result);
            Seal(*fresh, regions);
            for (auto& buffer : buffers) std::fill(buffer.begin(), buffer.end(), 0);
            TapKeep(std::shared_ptr<const Entry>(fresh));
            return SameJournalAnswer(*fresh, kept);
        }
        const bool same = Resent<R>(kept, fresh);
        TapKeep(same ? keptEntry : std::shared_ptr<const Entry>(fresh));
        return same;
    }

    template <class R>
    static bool Resent(const Entry& kept, std::shared_ptr<Entry>& fresh) {
        // One set of buffers per thread: a resend that answers the same keeps nothing of its own.
        thread_local std::array<std::vector<std::uint8_t>, 2> buffers;
        R request = AskedOf<R>(kept);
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
        if (kept.sentSize != 0 && kept.capacity[0] != 0)
            std::memcpy(buffers[0].data(), SentBytes(kept),
                        std::min<std::size_t>(kept.sentSize, kept.capacity[0]));
        Point(request, regions);
        PointCdb(request, CdbBytes(kept));
        CommandCache::Expected expected;
        if (kept.capacity[0] != 0) expected.packed = &kept.data;
        if (kept.capacity[1] != 0)
            expected.sense = reinterpret_cast<const std::uint8_t*>(SecondBytes(kept));
        expected.quietSense = kept.quietSecond;
        CommandCache::PackedBytes answered;
        const bool result = read ? SendAgain(*kept.address, request, kept.bypass, kept.doNotCache,
                                             expected, answered)
                                 : Send(*kept.address, request, kept.bypass, kept.doNotCache);
        if (expected.equal) {
            // The cache found the kept bytes (from memory, the buffers left unwritten: same):
            // only the result and fields can differ. Its packing of them stands for kept's.
            if (answered.Length() == kept.capacity[0] && kept.capacity[0] != 0)
                kept.data = answered;
            if (SameHead(kept, request, result)) return true;
            if (expected.same) Unpack(kept, regions);
        } else if (!expected.compared) {
            // Compared in place: the answer's head, then each buffer against its kept bytes.
            const bool same =
                SameHead(kept, request, result) &&
                (kept.capacity[0] == 0 || kept.data.Same(regions[0].data, kept.capacity[0])) &&
                (kept.capacity[1] == 0 ||
                 std::memcmp(regions[1].data, SecondBytes(kept), kept.capacity[1]) == 0);
            if (same) return true;
        }
        // The changed answer shares the cache's packing: a later resend of it is found equal to
        // the cache's without comparing bytes.
        fresh = std::make_shared<Entry>(kept);
        Answer(*fresh, request, regions, result, &answered);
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
    // Kept with its reader's decoding (one per drive), without the room its entries grew into.
    journal_.entries.shrink_to_fit();
}

namespace {

// Sends kept again (Access::Again).
bool SendEntryAgain(const std::shared_ptr<const Entry>& kept, std::shared_ptr<Entry>& fresh) {
    switch (kept->kind) {
        case kKindOf<Cmd::BMICRequest>:
            return Access::Again<Cmd::BMICRequest>(kept, fresh);
        case kKindOf<Cmd::SCSIRequest>:
            return Access::Again<Cmd::SCSIRequest>(kept, fresh);
        case kKindOf<Cmd::ATARequest>:
            return Access::Again<Cmd::ATARequest>(kept, fresh);
        default:
            return Access::Again<Cmd::NVMERequest>(kept, fresh);
    }
}

}  // namespace

bool Resend(const Journal& journal, Entries& sent) {
    // These sends bypass the open journal: it cannot repeat them (the tap keeps them).
    if (t_open) Access::MarkUnfit(*t_open);
    // One allocation for what comes back: every discovery resends each logical drive's journal.
    sent.reserve(sent.size() + journal.entries.size());
    for (const auto& kept : journal.entries) {
        std::shared_ptr<Entry> fresh;
        if (SendEntryAgain(kept, fresh)) {
            sent.push_back(kept);
            continue;
        }
        sent.push_back(std::move(fresh));
        return false;
    }
    return true;
}

bool Quiet() {
    return t_open == nullptr && t_tap == nullptr;
}

void MarkUnfit() {
    if (t_open) Access::MarkUnfit(*t_open);
    if (t_tap) Access::MarkUnfit(*t_tap);
}

void MarkJournalUnfit() {
    if (t_open) Access::MarkUnfit(*t_open);
}

Tap::Tap(TapRecord& into, Steps served) : record_(into), served_(std::move(served)), outer_(t_tap) {
    if (outer_) Access::MarkUnfit(*outer_);
    record_.steps.clear();
    record_.fit = true;
    t_tap = this;
    t_tapSends.clear();
}

Tap::~Tap() {
    t_tap = outer_;
    t_tapSends.clear();
    // A record is kept until the next reread of its controller: the room its steps grew into
    // would stay as long.
    record_.steps.shrink_to_fit();
    Forget(served_);
    Forget(record_.steps);
}

void Forget(const Steps& steps) {
    for (const auto& step : steps) {
        if (!step || !step->send || !step->send->secret) continue;
        step->send->data.Wipe();
        WipeText(step->send->second);
    }
}

bool Replay(const TapRecord& record, Steps& asked) {
    // Nothing of the replay is kept by a tap open around it.
    Tap* const around = t_tap;
    t_tap = nullptr;
    bool same = true;
    asked.reserve(asked.size() + record.steps.size());
    for (const auto& step : record.steps) {
        if (step->send) {
            std::shared_ptr<Entry> fresh;
            same = SendEntryAgain(step->send, fresh);
            if (same && !fresh) {
                asked.push_back(step);
            } else {
                auto changed = std::make_shared<Step>();
                changed->send = std::move(fresh);
                asked.push_back(std::move(changed));
            }
        } else {
            std::string answer = step->query->ask();
            same = answer == step->query->answer;
            if (same) {
                asked.push_back(step);
            } else {
                auto changed = std::make_shared<Query>(*step->query);
                changed->answer = std::move(answer);
                auto changedStep = std::make_shared<Step>();
                changedStep->query = std::move(changed);
                asked.push_back(std::move(changedStep));
            }
        }
        if (!same) break;
    }
    t_tap = around;
    return same;
}

bool Tapping() {
    return t_tap != nullptr;
}

std::string Queried(std::string question, std::function<std::string()> query) {
    if (!t_tap) return query();
    if (const auto step = Access::TapServe(nullptr, &question)) {
        Access::TapKeep(step);
        return step->query->answer;
    }
    auto kept = std::make_shared<Query>();
    kept->answer = query();
    kept->question = std::move(question);
    kept->ask = std::move(query);
    std::string answer = kept->answer;
    auto step = std::make_shared<Step>();
    step->query = std::move(kept);
    Access::TapKeep(std::shared_ptr<const Step>(std::move(step)));
    return answer;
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
