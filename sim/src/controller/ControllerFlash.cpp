/*
 * Carries out the simulated controller's firmware commands by changing its Controller state and
 * answering through the call's exchange. An image arrives in ordered segments through
 * CollectBuffer, and FlashControllerFirmware then records its version in the idle bank and selects
 * that bank for the next boot. The running version changes later, in RunBootBank, which a soft
 * reset or a finished activation reaches. AdvanceActivation works out the activation's state from
 * elapsed clock time, so the stored state is only as fresh as its last call.
 */
#include "sim/src/controller/ControllerFlash.h"

#include <chrono>
#include <optional>

#include "COMMON/src/ByteOrder.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"
#include "sim/src/controller/FirmwareImage.h"
#include "sim/src/controller/StructureEncoder.h"

namespace sim {

namespace {

constexpr std::size_t kCollectLimit = 64u << 20;  // what the collect buffer holds at most
constexpr std::uint8_t kOfaDelaying = 0xFB, kOfaAborted = 0xFC, kOfaPending = 0xFD,
                       kOfaNotRunning = 0xFF;

void SequenceError(Exchange& x) {
    x.Check(kSenseIllegalRequest, 0x2C, 0x00);
}

// The image in the collect buffer when every announced segment came.
std::optional<FirmwareImage> CollectedImage(const Controller& c) {
    const Controller::FlashState& f = c.flash;
    // A cleared buffer has count 0 and next 1, which would pass the second test alone, so the zero
    // count is ruled out first. With 3 segments announced, next must have reached 4.
    if (f.collectCount == 0 || f.collectNext != f.collectCount + 1) return std::nullopt;
    return f.collected.Parse();
}

bool ImageFits(const Controller& c, const FirmwareImage& image) {
    return image.kind == 'C' && image.model == c.model;
}

// The controller starts on the bank that boots; a reset ends the transfer and the pause.
void RunBootBank(Controller& c) {
    c.firmware = c.BankVersion(c.flash.bootBank);
    c.flash.banks[0] = c.BankVersion(0);
    c.flash.banks[1] = c.BankVersion(1);
    c.flash.collected.Clear();
    c.flash.collectCount = 0;
    // Count 0 with next 1 is the state that reads as no transfer, and it lets segment 1 be
    // accepted again.
    c.flash.collectNext = 1;
    c.flash.paused = false;
    ++c.flash.resets;
}

void OfaResponse(BmicCall& call) {
    call.exchange.dataIn = EncodeOfaResponse(call.controller);
}

}  // namespace

std::vector<std::uint8_t> EncodeOfaResponse(const Controller& c) {
    const Controller::Activation& a = c.activation;
    Encoder e("OFA_RESPONSE_DATA");
    e.Num("bResponseCode", a.validateCode);
    std::vector<std::uint8_t> bytes = std::move(e.Bytes());
    // The reason bytes are written by position, so a structure too short to hold them is left as
    // encoded.
    if (bytes.size() > 2) {
        bytes[1] = a.validateReasons1;
        bytes[2] = a.validateReasons2;
    }
    return bytes;
}

void PauseBackgroundActivity(BmicCall& call) {
    call.controller.flash.paused = true;
    ++call.controller.backgroundPauses;
    call.controller.flash.pauseParameter = call.parameter;
}

void ResumeBackgroundActivity(BmicCall& call) {
    call.controller.flash.paused = false;
    ++call.controller.backgroundResumes;
    call.controller.flash.pauseParameter = call.parameter;
}

// The collect buffer a D2h/D3h names: index byte 1 the components', else the controller's.
struct CollectPlace {
    // The members are references into the controller's FlashState, so writing through a
    // CollectPlace, even a const one, changes the controller itself.
    FirmwareImageDigest& bytes;
    std::uint16_t& count;
    std::uint16_t& next;
};

namespace {

CollectPlace CollectOf(BmicCall& call) {
    Controller::FlashState& f = call.controller.flash;
    if ((call.unit >> 8) == 1) return {f.componentCollected, f.componentCount, f.componentNext};
    return {f.collected, f.collectCount, f.collectNext};
}

}  // namespace

void FreeCollectBuffer(BmicCall& call) {
    const CollectPlace f = CollectOf(call);
    f.bytes.Clear();
    f.count = 0;
    f.next = 1;
}

void CollectBuffer(BmicCall& call) {
    const CollectPlace f = CollectOf(call);
    const std::uint32_t p = call.parameter;
    // Count and segment number are interleaved byte by byte: parameter 0x01000502 gives count
    // 0x0105 (261) and segment 0x0002.
    const auto count = static_cast<std::uint16_t>(((p >> 24) << 8) | ((p >> 8) & 0xFF));
    const auto n = static_cast<std::uint16_t>((((p >> 16) & 0xFF) << 8) | (p & 0xFF));
    const std::vector<std::uint8_t>& data = call.exchange.dataOut;
    // Everything is checked before anything changes, so a refused segment leaves the transfer
    // where it was. Segment 1 is also refused once next has moved past 1; FreeCollectBuffer makes
    // a new start possible.
    if (n == 0 || n > count || n != f.next || (n > 1 && count != f.count) ||
        f.bytes.Size() + data.size() > kCollectLimit)
        return SequenceError(call.exchange);
    if (n == 1) {
        f.bytes.Clear();
        f.count = count;
    }
    f.bytes.Append(data.data(), data.size());
    f.next = static_cast<std::uint16_t>(n + 1);
}

namespace {

std::vector<std::uint8_t>* NvramPage(Controller& c, std::uint8_t id) {
    if (id != 1 && id != 4 && id != 5 && id != 8) return nullptr;
    std::vector<std::uint8_t>& page = c.nvramPages[id];
    // Pages are filled on first use with a pattern that tells them apart and wraps at 256: page 5
    // starts at 0x50 and reaches 0x00 at offset 0xB0.
    if (page.empty()) {
        page.resize(256);
        for (std::size_t i = 0; i < page.size(); ++i)
            page[i] = static_cast<std::uint8_t>(id * 16 + i);
    }
    return &page;
}

}  // namespace

void NvramPassThrough(BmicCall& call) {
    const auto id = static_cast<std::uint8_t>(call.parameter >> 24);
    const auto write = static_cast<std::uint8_t>(call.parameter >> 16) == 1;
    std::vector<std::uint8_t>* page = NvramPage(call.controller, id);
    // The direction in the parameter must agree with that of the command, so a read command cannot
    // carry the write flag or the reverse.
    if (page == nullptr || write != call.write || (call.parameter & 0xFFFF) != 0)
        return call.exchange.InvalidField();
    if (write) {
        *page = call.exchange.dataOut;
        return;
    }
    call.exchange.dataIn = *page;
    // Cuts the copy in the reply; the stored page keeps its full length.
    if (call.exchange.dataIn.size() > call.exchange.room)
        call.exchange.dataIn.resize(call.exchange.room);
}

void FlashComponent(BmicCall& call) {
    Controller::FlashState& f = call.controller.flash;
    const auto target = static_cast<std::uint8_t>(call.parameter >> 24);
    const auto component = static_cast<std::uint8_t>(call.parameter >> 16);
    if (component > 2 || (call.parameter & 0xFFFF) != 0) return call.exchange.InvalidField();
    // Without data the backplane takes what the component collect buffer holds, all of it.
    const std::vector<std::uint8_t>& bytes = call.exchange.dataOut;
    // Only component 2 may come without data, and then its transfer must be complete, by the same
    // rule as in CollectedImage.
    if (bytes.empty() &&
        (component != 2 || f.componentCount == 0 || f.componentNext != f.componentCount + 1))
        return SequenceError(call.exchange);
    const std::optional<FirmwareImage> image =
        bytes.empty() ? f.componentCollected.Parse() : ParseFirmwareImage(bytes);
    if (!image) return call.exchange.Check(kSenseIllegalRequest, 0x26, 0x00);
    // Only component 1 has a 16-bit index: unit 0x0203 with target 0x15 gives 0x0215. The others
    // use the target byte alone.
    const auto index =
        static_cast<std::uint16_t>(component == 1 ? ((call.unit >> 8) << 8) | target : target);
    f.componentFirmware[Controller::ComponentKey(component, index)] = image->version;
}

std::uint8_t CollectedImageSecurityVerdict(const Controller& c) {
    const std::optional<FirmwareImage> image = CollectedImage(c);
    // An incomplete transfer and bytes that do not parse both answer 0, the same as a fitting
    // image without a security update.
    if (!image) return 0;
    if (!ImageFits(c, *image)) return 2;
    return image->securityUpdate ? 1 : 0;
}

void FlashControllerFirmware(BmicCall& call) {
    Controller& c = call.controller;
    const Controller::FlashState& f = c.flash;
    // CollectedImage returns nothing both for missing segments and for unreadable bytes. Testing
    // the segments here first keeps the two apart: 2Ch for the sequence, 26h for the content.
    if (f.collectCount == 0 || f.collectNext != f.collectCount + 1)
        return SequenceError(call.exchange);
    // Every segment came, but they hold no image of this controller: the image is refused.
    const std::optional<FirmwareImage> image = CollectedImage(c);
    if (!image || !ImageFits(c, *image))
        return call.exchange.Check(kSenseIllegalRequest, 0x26, 0x00);
    const std::uint8_t target = c.flash.bootBank ^ 1;
    // Stores the outgoing bank's version while bootBank still names it, before the switch below.
    c.flash.banks[c.flash.bootBank] = c.BankVersion(c.flash.bootBank);
    c.flash.banks[target] = image->version;
    c.flash.bootBank = target;
    c.flash.flashParameter = call.parameter;
    ++c.flash.flashes;
}

void ToggleActiveRom(BmicCall& call) {
    // Changes only which bank boots next; the running version stays until RunBootBank.
    call.controller.flash.bootBank ^= 1;
}

void SoftResetController(BmicCall& call) {
    RunBootBank(call.controller);
}

void WriteOnlineFirmwareActivation(BmicCall& call) {
    Controller& c = call.controller;
    Controller::Activation& a = c.activation;
    const std::vector<std::uint8_t>& out = call.exchange.dataOut;
    switch (call.parameter) {
        case 2: {  // initiate, delay in minutes in bytes 0-1
            // The response is filled in before the code is tested, so the host also gets the
            // reason when the activation is refused.
            OfaResponse(call);
            if (a.validateCode != 0) return;
            a.initiated = true;
            a.initiatedAt = Platform::Services::GetClock().SteadyNow();
            a.delaySet = Common::GetLe16(out, 0);
            a.delayRemaining = a.delaySet;
            a.code = kOfaDelaying;
            a.percent = 0;
            return;
        }
        case 4:  // abort
            // An abort with nothing under way succeeds and changes nothing.
            if (a.initiated || a.code == kOfaDelaying || a.code == kOfaPending) {
                a.initiated = false;
                a.code = kOfaAborted;
                a.delayRemaining = 0;
            }
            return;
        case 5:  // soft reset: runs the bank that boots at once
            OfaResponse(call);
            if (a.validateCode == 0) RunBootBank(c);
            return;
        default:
            return call.exchange.InvalidField();
    }
}

void AdvanceActivation(Controller& c) {
    Controller::Activation& a = c.activation;
    if (!a.initiated) return;
    using std::chrono::seconds;
    // The state follows from the total time since the initiate, so calls may come at any interval,
    // and a late one goes straight to the right stage or to the end.
    const auto ran = std::chrono::duration_cast<seconds>(
        Platform::Services::GetClock().SteadyNow() - a.initiatedAt);
    const seconds delay(std::int64_t{a.delaySet} * 60);
    if (ran < delay) {
        a.code = kOfaDelaying;
        // Rounds up to whole minutes, so 0 is not shown while the delay still runs: 59 s left
        // gives (59 + 59) / 60 = 1.
        a.delayRemaining = static_cast<std::uint16_t>((delay - ran + seconds(59)).count() / 60);
        return;
    }
    a.delayRemaining = 0;
    const seconds past = ran - delay;
    if (past < seconds(10)) {
        a.code = kOfaPending;
        return;
    }
    // With no delay and 23 s elapsed, (23 - 10) / 5 = 2, which reports code 3 and 33 percent.
    // Stage 6 comes 40 s after the delay and ends the run.
    const std::int64_t stage = (past - seconds(10)).count() / 5;  // 01h flushing ... 06h resetting
    if (stage < 6) {
        a.code = static_cast<std::uint8_t>(stage + 1);
        a.percent = static_cast<std::uint8_t>(stage * 100 / 6);
        return;
    }
    // Clearing this makes later calls return early, so one initiate resets the controller once.
    a.initiated = false;
    a.code = kOfaNotRunning;
    a.percent = 0;
    RunBootBank(c);
}

}  // namespace sim
