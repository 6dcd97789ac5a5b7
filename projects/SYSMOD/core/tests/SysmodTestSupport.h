// Test fixture for the transport: a scripted DeviceIo and a fake clock installed for the test,
// and a node opened on a path with a protocol text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "COMMON/tests/LogCapture.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "platform/src/FakeClock.h"
#include "platform/src/ScriptedDeviceIo.h"
#include "platform/src/Services.h"

namespace sysmodtest {

using Bytes = std::vector<std::uint8_t>;
using Reply = Platform::ScriptedDeviceIo::Reply;

using commontest::LogCapture;

// An address text with the given fields set (the others empty).
inline std::string MakeAddress(
    std::initializer_list<std::pair<DeviceAddress::Field, std::string>> set) {
    DeviceAddress::Fields fields;
    for (const auto& [field, text] : set) fields[field] = text;
    return DeviceAddress::Join(fields);
}

class TransportTest : public ::testing::Test {
protected:
    TransportTest() : scope_({.deviceIo = &io, .clock = &clock}) {
        Interface::SysMod::ResetBusyState();
    }
    ~TransportTest() override {
        Interface::SysMod::Discovery::CloseNode(node);
        Interface::SysMod::ResetBusyState();
    }

    // Opens "node-path" with field 20 = protocol.
    void OpenNodeWithProtocol(const std::string& protocol) {
        Interface::SysMod::Discovery::CloseNode(node);
        DeviceAddress::Fields fields;
        fields[DeviceAddress::kNodePath] = "node-path";
        fields[DeviceAddress::kProtocol] = protocol;
        Interface::SysMod::Discovery::OpenNode(node, fields, false);
    }

    // The single I/O control sent (fails the test unless exactly one was sent).
    Platform::ScriptedDeviceIo::Call OnlyCall() {
        auto calls = io.Calls();
        EXPECT_EQ(1u, calls.size());
        return calls.empty() ? Platform::ScriptedDeviceIo::Call{} : calls.front();
    }

    static Bytes Slice(const Bytes& b, std::size_t offset, std::size_t count) {
        if (offset >= b.size()) return Bytes();
        return Bytes(b.begin() + static_cast<std::ptrdiff_t>(offset),
                     b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), offset + count)));
    }
    static std::string Text(const Bytes& b, std::size_t offset, std::size_t count) {
        Bytes s = Slice(b, offset, count);
        std::string t(s.begin(), s.end());
        return t.substr(0, t.find('\0'));
    }

    Platform::ScriptedDeviceIo io;
    Platform::FakeClock clock;
    Interface::SysMod::Discovery::NodeHandle node;

private:
    Platform::ScopedServices scope_;
};

}  // namespace sysmodtest
