// A simulated controller with a Schema::ArrayController for it, for tests of the controller
// information read and its publishers: a whole pass (Read), or one publisher fed with the identify
// data and feature pages the simulated controller answers (Identify, Pages); the BMIC commands
// since the last mark; the controller's reply overrides.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "STORAGEMOD/operations/src/reads/ReadArrayControllerInfo.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/ReenumerateContext.h"
#include "sim/tests/SimCommandFixture.h"

namespace controllertest {

inline constexpr char kPervan[] = "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001";

// ATTR_VALUE_<X>_TRUE / _FALSE for ATTR_NAME_<X>.
inline std::string TrueOf(const std::string& name) {
    return "ATTR_VALUE_" + name.substr(10) + "_TRUE";
}
inline std::string FalseOf(const std::string& name) {
    return "ATTR_VALUE_" + name.substr(10) + "_FALSE";
}

// One BMIC command the controller received.
struct SentCommand {
    int opcode;
    std::uint32_t parameter;
    bool write;
    friend bool operator==(const SentCommand&, const SentCommand&) = default;
};

class ControllerReadTest : public simtest::SimCommandTest {
protected:
    // A machine with one controller "ctl" of PERVAN_001's identity (`more`: further keys of the
    // controller) and a controller device for it below a root, named as discovery names it, with
    // the given maximum of physical drives.
    void Start(const std::string& more = "", const char* name = kPervan,
               std::uint16_t maxPhysicalDrives = 128) {
        scope_.reset();
        machine_.reset();
        // The loader takes each key once: `more` may give its own firmware revision.
        const bool ownFirmware = more.find("\"firmware\"") != std::string::npos;
        LoadConfig(R"({"controllers": [{"id": "ctl", "slot": 2, "model": "ZK RA-420",
            "serial": "ZKT01", )" +
                   std::string(ownFirmware ? "" : R"("firmware": "2.10", )") +
                   R"("cache": {"mib": 2048},
            "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000",
                    "subdevice": "0x0100", "address": "0000:02:00.0"})" +
                   (more.empty() ? std::string() : ", " + more) + "}]}");
        root_ = Schema::ModRoot::Create();
        controller_ = Common::shared_ptr<Core::Device>(
            new Schema::ArrayController(AdapterAddress("ctl"), 32, maxPhysicalDrives, "ctl"));
        root_->ReceiveDevice(controller_);
        if (name) Controller().SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME, name);
        Mark();
    }
    Schema::ArrayController& Controller() {
        return static_cast<Schema::ArrayController&>(*controller_);
    }
    // One pass of the read; phase 2 is the register-write phase. Marks the log first.
    Core::OperationReturn Read(int phase = 1) {
        Mark();
        Operations::ReadArrayControllerInfo operation;
        operation.SetReenumerateContext(
            Common::shared_ptr<Core::ReenumerateContext>(new Core::ReenumerateContext(phase)));
        return operation.visit(Controller());
    }
    // The identify data and feature pages the controller answers now (read before the mark).
    Operations::IdentifyData Identify() {
        SenseControllerCommand<IdentifyControllerTrait> command;
        EXPECT_TRUE(command.Execute(Controller()));
        Operations::IdentifyData data(command.GetBuffer());
        Mark();
        return data;
    }
    Operations::FeaturePageData Pages() {
        GetSenseFeaturePages command;
        Operations::FeaturePageData data;
        if (command.Execute(Controller()))
            std::copy_n(command.GetBytes(), std::min(data.ByteSize(), command.GetBufferSize()),
                        data.Bytes());
        Mark();
        return data;
    }
    void Mark() { mark_ = machine_->Log().Mark(); }
    // The BMIC commands since the mark, in order; a read that asks for its size and then reads
    // again counts once.
    std::vector<SentCommand> Commands() const {
        std::vector<SentCommand> sent;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
            if (!r.bmicOpcode) continue;
            const SentCommand c{*r.bmicOpcode, r.bmicParameter, r.bmicWrite};
            if (sent.empty() || !(sent.back() == c)) sent.push_back(c);
        }
        return sent;
    }
    // The parameters of the commands of one opcode since the mark.
    std::vector<std::uint32_t> Parameters(int opcode) const {
        std::vector<std::uint32_t> parameters;
        for (const SentCommand& c : Commands())
            if (c.opcode == opcode) parameters.push_back(c.parameter);
        return parameters;
    }
    std::size_t Count(int opcode) const { return Parameters(opcode).size(); }
    std::string Attr(const char* name) { return Controller().GetAttributeString(name); }
    bool Has(const char* name) { return Controller().HasAttribute(name); }
    void Override(const char* structure, const char* field, std::uint64_t value,
                  std::uint64_t index = 0) {
        OnController("ctl", [&](sim::Controller& c) {
            c.overrides.SetField(structure, field, value, index);
        });
    }
    void OverrideText(const char* structure, const char* field, const std::string& text) {
        OnController("ctl",
                     [&](sim::Controller& c) { c.overrides.SetText(structure, field, text); });
    }
    // A field of feature page `page`/`subPage`, laid out as `structure`.
    void OverridePage(std::uint8_t page, std::uint8_t subPage, const char* structure,
                      const char* field, std::uint64_t value) {
        OnController("ctl", [&](sim::Controller& c) {
            sim::FeaturePageOverride& p = c.overrides.Page(page, subPage);
            p.structure = structure;
            p.SetField(field, value);
        });
    }
    void RemovePage(std::uint8_t page, std::uint8_t subPage) {
        OnController("ctl", [&](sim::Controller& c) { c.overrides.RemovePage(page, subPage); });
    }
    // Identify data beyond the classic layout that counts (extended flags valid, long fixed part).
    void ExtendedIdentify(std::uint64_t fixedLength = 1024) {
        Override("IDENTIFY_CONTROLLER", "dwFixedStructureLength", fixedLength);
    }

    Common::shared_ptr<Core::Device> root_;
    Common::shared_ptr<Core::Device> controller_;
    std::uint64_t mark_ = 0;
};

}  // namespace controllertest
