#include "COMMANDMOD/core/src/atacmds/ATACommands.h"

#include <utility>

namespace {

namespace Cmd = Interface::SysMod::Command;

constexpr std::uint8_t kIdentifyDevice = 0xEC;
constexpr std::uint8_t kReadLogExt = 0x2F;
constexpr std::uint8_t kSanitizeDevice = 0xB4;

// Identify words whose two bytes arrive swapped: serial, firmware, model, world wide name.
constexpr std::pair<int, int> kTextWords[] = {{10, 19}, {23, 26}, {27, 46}, {108, 111}};

// The sanitize family's registers: features, count, LBA bytes 0 to 5 (7:0 first).
void SetSanitize(Cmd::ATARequest& r, std::uint8_t features, std::uint8_t count,
                 const std::uint8_t (&lba)[6]) {
    r.direction = Cmd::kDirectionNone;
    r.currentTaskFile[Cmd::kTaskCommand] = kSanitizeDevice;
    r.currentTaskFile[Cmd::kTaskFeatures] = features;
    r.currentTaskFile[Cmd::kTaskCount] = count;
    r.currentTaskFile[Cmd::kTaskLbaLow] = lba[0];
    r.currentTaskFile[Cmd::kTaskLbaMid] = lba[1];
    r.currentTaskFile[Cmd::kTaskLbaHigh] = lba[2];
    r.previousTaskFile[Cmd::kTaskLbaLow] = lba[3];
    r.previousTaskFile[Cmd::kTaskLbaMid] = lba[4];
    r.previousTaskFile[Cmd::kTaskLbaHigh] = lba[5];
}

}  // namespace

ATAIdentify::ATAIdentify() : data_(std::uint64_t{kSize}) {
    request_.direction = Cmd::kDirectionIn;
    request_.currentTaskFile[Cmd::kTaskCommand] = kIdentifyDevice;
    request_.buffer = data_.Get();
    request_.length = kSize;
    SetBypassCache(true);
}

ATAIdentify::~ATAIdentify() = default;

bool ATAIdentify::Send(ATADevice& device) {
    request_.buffer = data_.Get();
    request_.length = kSize;
    return ATACommand::Send(device);
}

void ATAIdentify::Complete() {
    std::uint8_t* bytes = data_.Get();
    for (const auto& [first, last] : kTextWords)
        for (int word = first; word <= last; ++word)
            std::swap(bytes[2 * word], bytes[2 * word + 1]);
}

ATAReadLogExt::ATAReadLogExt(std::uint8_t logAddress, std::uint8_t pageNumber, std::uint8_t count,
                             std::uint8_t* buffer, std::uint16_t length)
    : logAddress_(logAddress),
      pageNumber_(pageNumber),
      count_(count),
      buffer_(buffer),
      length_(length) {
    request_.direction = Cmd::kDirectionIn;
    request_.currentTaskFile[Cmd::kTaskCommand] = kReadLogExt;
    request_.currentTaskFile[Cmd::kTaskCount] = count_;
    request_.currentTaskFile[Cmd::kTaskLbaLow] = logAddress_;
    request_.currentTaskFile[Cmd::kTaskLbaMid] = pageNumber_;
    request_.buffer = buffer_;
    request_.length = length_;
    SetBypassCache(true);
}

ATAGetSanitizeStatus::ATAGetSanitizeStatus() {
    SetSanitize(request_, 0x00, 0x00, {0, 0, 0, 0, 0, 0});
    SetBypassCache(true);
    SetDoNotCache(true);
}

ATAClearFailedSanitize::ATAClearFailedSanitize() {
    SetSanitize(request_, 0x00, 0x01, {0, 0, 0, 0, 0, 0});
    SetBypassCache(true);
    SetDoNotCache(true);
}

ATASanitizeBlockErase::ATASanitizeBlockErase(std::uint8_t failureMode) : failureMode_(failureMode) {
    SetSanitize(request_, 0x12, failureMode_ ? 0x10 : 0x00, {0x72, 0x45, 0x6B, 0x42, 0, 0});
    SetBypassCache(true);
}

ATASanitizeCryptoScramble::ATASanitizeCryptoScramble(std::uint8_t failureMode)
    : failureMode_(failureMode) {
    SetSanitize(request_, 0x11, failureMode_ ? 0x10 : 0x00, {0x70, 0x79, 0x72, 0x43, 0, 0});
    SetBypassCache(true);
}

ATASanitizeOverwrite::ATASanitizeOverwrite(std::uint8_t failureMode) : failureMode_(failureMode) {
    SetSanitize(request_, 0x14, failureMode_ ? 0x11 : 0x01, {0, 0, 0, 0, 0x57, 0x4F});
    SetBypassCache(true);
}
