// ATA commands of the drive reads and the drive erase engine: IDENTIFY DEVICE, READ LOG EXT and
// the SANITIZE DEVICE family (status, clear failure, block erase, crypto scramble, overwrite).
//
// Each class sets its registers in the constructor (48-bit task files; everything not named is
// 0) and is run with ATACommand::Execute; the returned registers are read through the
// ATACommand readers. ATAIdentify owns its 512-byte reply and swaps the bytes of each word of the
// text fields (serial, firmware, model, world wide name) after a successful send, so they read
// in order. The sanitize LBA values are the ATA signatures of the methods.
//
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>

#include "COMMANDMOD/core/src/atacmds/ATACommand.h"
#include "COMMON/inc/CopyPtr.h"

// IDENTIFY DEVICE (ECh), 512 bytes in; bypasses the command cache.
class ATAIdentify : public ATACommand {
public:
    static constexpr std::uint32_t kSize = 512;
    ATAIdentify();
    ~ATAIdentify() override;
    // The 512-byte identify data (valid after a successful Execute).
    const std::uint8_t* GetData() const { return data_.Get(); }
    // Points the request at this object's own buffer (also after a copy) and sends.
    bool Send(ATADevice& device) override;
    void Complete() override;
    // The readers decode the whole structure.
    std::uint32_t RequiredLength() const override { return kSize; }

private:
    Common::copy_ptr<std::uint8_t> data_;
};

// READ LOG EXT (2Fh): count 7:0 = count, LBA 7:0 = log address, LBA 15:8 = page; length bytes in.
class ATAReadLogExt : public ATACommand {
public:
    ATAReadLogExt(std::uint8_t logAddress, std::uint8_t pageNumber, std::uint8_t count,
                  std::uint8_t* buffer, std::uint16_t length);
    // Every byte of the pages asked for is the log's.
    std::uint32_t RequiredLength() const override { return length_; }

private:
    std::uint8_t logAddress_, pageNumber_, count_;
    std::uint8_t* buffer_;
    std::uint16_t length_;
};

// SANITIZE STATUS EXT (B4h, features 00h), no data; never cached.
class ATAGetSanitizeStatus : public ATACommand {
public:
    ATAGetSanitizeStatus();
};

// SANITIZE STATUS EXT with count 7:0 = 01h (clear sanitize operation failed); never cached.
class ATAClearFailedSanitize : public ATACommand {
public:
    ATAClearFailedSanitize();
};

// BLOCK ERASE EXT (B4h, features 12h): count 10h with the failure-mode flag, else 00h; LBA "BkEr".
class ATASanitizeBlockErase : public ATACommand {
public:
    explicit ATASanitizeBlockErase(std::uint8_t failureMode);

private:
    std::uint8_t failureMode_;
};

// CRYPTO SCRAMBLE EXT (B4h, features 11h): count as block erase; LBA "Cryp".
class ATASanitizeCryptoScramble : public ATACommand {
public:
    explicit ATASanitizeCryptoScramble(std::uint8_t failureMode);

private:
    std::uint8_t failureMode_;
};

// OVERWRITE EXT (B4h, features 14h): count 11h with the failure-mode flag, else 01h (one pass);
// LBA 31:0 the zero pattern, LBA 47:32 "OW".
class ATASanitizeOverwrite : public ATACommand {
public:
    explicit ATASanitizeOverwrite(std::uint8_t failureMode);

private:
    std::uint8_t failureMode_;
};
