// Test helpers for the simulator: loading a machine from a fixture or a JSON string, and packing
// the I/O-control buffers by hand from the platform layout structs, the way the transport does,
// so the tests exercise the simulator's decoding and not the transport's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/Services.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"
#include "sim/src/Machine.h"
#include "sim/src/device/Exchange.h"
#include "tests/support/Golden.h"

namespace simtest {

namespace L = Platform::Layout;
using Bytes = std::vector<std::uint8_t>;

// Loads a fixture below sim/tests/configs (fails the test on error).
inline std::unique_ptr<sim::Machine> LoadFixture(const std::string& name) {
    auto loaded = sim::Machine::FromFile(kvt::test::TestDir() + "/configs/" + name);
    EXPECT_TRUE(loaded.ok()) << loaded.error;
    return std::move(loaded.machine);
}

inline std::unique_ptr<sim::Machine> LoadJson(const std::string& text) {
    auto loaded = sim::Machine::FromJson(text, "test.json");
    EXPECT_TRUE(loaded.ok()) << loaded.error;
    return std::move(loaded.machine);
}

// The block count of logical drive `number` of controller `controller` (0 without that controller).
inline std::uint64_t LogicalBlocks(const sim::Machine& machine, const std::string& controller,
                                   std::uint16_t number) {
    std::uint64_t blocks = 0;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers) {
            if (c->id == controller) blocks = c->logicalDrives.at(number).geometry.blocks;
        }
    });
    return blocks;
}

inline std::string Text(const Bytes& b, std::size_t at, std::size_t n) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// The offset of a page's header in a SENSE_FEATURE reply (61h); 0 when absent.
inline std::size_t PageAt(const Bytes& d, int page, int sub) {
    const std::size_t total = Common::GetLe16(d, 2);
    for (std::size_t at = 4; at + 4 <= total; at += 4 + Common::GetLe16(d, at + 2))
        if (d[at] == page && d[at + 1] == sub) return at;
    return 0;
}

// A BMIC CDB: 26h read / 27h write, unit low in byte 1, parameter in 2-5, opcode in 6, transfer
// length in 7-8, unit high in byte 9.
inline Bytes BmicCdb(bool write, std::uint8_t opcode, std::uint32_t parameter, std::uint16_t unit,
                     std::uint16_t transfer) {
    Bytes cdb(10, 0);
    cdb[0] = write ? 0x27 : 0x26;
    cdb[1] = static_cast<std::uint8_t>(unit & 0xFF);
    Common::PutBe32(cdb, 2, parameter);
    cdb[6] = opcode;
    Common::PutBe16(cdb, 7, transfer);
    cdb[9] = static_cast<std::uint8_t>(unit >> 8);
    return cdb;
}

inline const std::uint8_t kControllerLun[8] = {};
inline std::array<std::uint8_t, 8> LogicalLun(std::uint16_t n) {
    return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 0, 0x40, 0, 0, 0, 0};
}
inline std::array<std::uint8_t, 8> PhysicalLun(std::uint16_t index) {
    return {0,
            0,
            0,
            0,
            0,
            0,
            static_cast<std::uint8_t>(index),
            static_cast<std::uint8_t>((index >> 8) + 1)};
}

struct Answer {
    bool ok = false;
    std::uint32_t error = 0;
    std::uint32_t returned = 0;
    std::uint8_t scsiStatus = 0;
    std::uint16_t commandStatus = 0;
    std::uint32_t residual = 0;  // data bytes asked for that did not move
    Bytes sense;
    Bytes data;
};

// Sends one CDB in the controller pass-through packet ("ZKTCISS"). Direction: L::kCissDirection*.
inline Answer SendCiss(Platform::DeviceIo& io, Platform::Handle h, const std::uint8_t* lun,
                       const Bytes& cdb, std::uint32_t direction, std::uint32_t dataSize,
                       const Bytes& dataOut = {}) {
    Bytes packet(L::kCissDataOffset + dataSize, 0);
    L::CissPassThroughPacket head{};
    head.header = L::MakeSrbIoControl(L::kSignatureCiss, L::kCissTimeout,
                                      Platform::MiniportCode::kCissPassThrough,
                                      dataSize + L::kCissLengthExtra);
    std::memcpy(head.lunAddress, lun, 8);
    head.timeout = L::kCissTimeout;
    head.cdbLength = static_cast<std::uint8_t>(cdb.size());
    std::memcpy(head.cdb, cdb.data(), cdb.size());
    head.direction = direction;
    L::Store(packet.data(), 0, head);
    sim::CopyBytes(packet.data() + L::kCissDataOffset, dataOut.data(),
                   std::min<std::size_t>(dataOut.size(), dataSize));
    Answer a;
    a.ok = io.IoControl(h, Platform::IoControl::kScsiMiniport, packet.data(),
                        static_cast<std::uint32_t>(packet.size()), packet.data(),
                        static_cast<std::uint32_t>(packet.size()), a.returned, a.error);
    const auto back = L::Load<L::CissPassThroughPacket>(packet.data(), 0);
    a.scsiStatus = back.scsiStatus;
    a.commandStatus = back.commandStatus;
    a.residual = back.residualCount;
    a.sense.assign(back.senseData, back.senseData + sizeof back.senseData);
    a.data.assign(packet.begin() + L::kCissDataOffset, packet.end());
    return a;
}

inline Answer SendBmic(Platform::DeviceIo& io, Platform::Handle h, bool write, std::uint8_t opcode,
                       std::uint32_t parameter, std::uint16_t unit, std::uint32_t size,
                       const Bytes& dataOut = {}) {
    return SendCiss(io, h, kControllerLun,
                    BmicCdb(write, opcode, parameter, unit, static_cast<std::uint16_t>(size)),
                    write ? L::kCissDirectionWrite : L::kCissDirectionRead, size, dataOut);
}

// Opens a node of the machine (fails the test when it cannot).
inline Platform::Handle OpenOrFail(sim::Machine& m, const std::string& path) {
    const auto opened = m.Open(path, Platform::Access::ReadWrite);
    EXPECT_TRUE(opened.IsOpen()) << path << " error " << opened.error;
    return opened.handle;
}

// The machine's log as text, one record per line, for failure messages.
inline std::string LogText(const sim::Machine& m) {
    std::string s;
    for (const auto& r : m.Log().Records()) s += r.Describe() + "\n";
    return s;
}

}  // namespace simtest
