// An enclosure processor's configuration mode (0 to 7), as stored in its NVRAM and as in force,
// and its zoning (mode 2 written to enable, 0 to disable), through the vendor CDBs 26h and 27h.
// Only the SEP models that carry the setting (Schema::SEP::IsConfigurable) offer them.

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/EnclosureCommands.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/ports/InterfaceKeys.h"
#include "CONFIGMOD/operations/src/ports/InterfaceSettingsSupport.h"
#include "CONFIGMOD/operations/src/ports/PortOperations.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace SepConfigurationDetail {

namespace {

using InterfaceSettings::Choice;

constexpr const char* kNvramModes[] = {
    ATTR_VALUE_NVRAM_CONFIGURATION_MODE_0, ATTR_VALUE_NVRAM_CONFIGURATION_MODE_1,
    ATTR_VALUE_NVRAM_CONFIGURATION_MODE_2, ATTR_VALUE_NVRAM_CONFIGURATION_MODE_3,
    ATTR_VALUE_NVRAM_CONFIGURATION_MODE_4, ATTR_VALUE_NVRAM_CONFIGURATION_MODE_5,
    ATTR_VALUE_NVRAM_CONFIGURATION_MODE_6, ATTR_VALUE_NVRAM_CONFIGURATION_MODE_7,
};
constexpr const char* kCurrentModes[] = {
    ATTR_VALUE_CURRENT_CONFIGURATION_MODE_0, ATTR_VALUE_CURRENT_CONFIGURATION_MODE_1,
    ATTR_VALUE_CURRENT_CONFIGURATION_MODE_2, ATTR_VALUE_CURRENT_CONFIGURATION_MODE_3,
    ATTR_VALUE_CURRENT_CONFIGURATION_MODE_4, ATTR_VALUE_CURRENT_CONFIGURATION_MODE_5,
    ATTR_VALUE_CURRENT_CONFIGURATION_MODE_6, ATTR_VALUE_CURRENT_CONFIGURATION_MODE_7,
};
// The write's values; each is current when the SEP's stored mode is its counterpart.
constexpr Choice kModes[] = {
    {ATTR_VALUE_CONFIGURATION_MODE_0, 0, ATTR_VALUE_NVRAM_CONFIGURATION_MODE_0},
    {ATTR_VALUE_CONFIGURATION_MODE_1, 1, ATTR_VALUE_NVRAM_CONFIGURATION_MODE_1},
    {ATTR_VALUE_CONFIGURATION_MODE_2, 2, ATTR_VALUE_NVRAM_CONFIGURATION_MODE_2},
    {ATTR_VALUE_CONFIGURATION_MODE_3, 3, ATTR_VALUE_NVRAM_CONFIGURATION_MODE_3},
    {ATTR_VALUE_CONFIGURATION_MODE_4, 4, ATTR_VALUE_NVRAM_CONFIGURATION_MODE_4},
    {ATTR_VALUE_CONFIGURATION_MODE_5, 5, ATTR_VALUE_NVRAM_CONFIGURATION_MODE_5},
    {ATTR_VALUE_CONFIGURATION_MODE_6, 6, ATTR_VALUE_NVRAM_CONFIGURATION_MODE_6},
    {ATTR_VALUE_CONFIGURATION_MODE_7, 7, ATTR_VALUE_NVRAM_CONFIGURATION_MODE_7},
};
constexpr Choice kZoning[] = {
    {ATTR_VALUE_ENABLE_SEP_ZONING_TRUE, 1},
    {ATTR_VALUE_ENABLE_SEP_ZONING_FALSE, 0},
};
constexpr std::uint8_t kModeCount = 8;
constexpr char kSepSettingKept[] = "STR_NOTE_NOTHING_CHANGED_SEP";
// Zoning is on exactly while the stored mode is 2 and the running one 0.
constexpr std::uint8_t kZonedStored = 2;

// The same test for all four: a SEP of another model is not applicable.
class SepConfigurationFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device || !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_SEP)) return answer;
        const auto* sep = dynamic_cast<const Schema::SEP*>(device.Get());
        if (!sep || !sep->IsConfigurable())
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
};

Common::shared_ptr<Core::Filter> NewFilter() {
    return Common::shared_ptr<Core::Filter>(new SepConfigurationFilter());
}

// The stored and running mode as the SEP reports them; false when the read failed. In a write it
// is read afresh (fresh).
bool ReadModes(Schema::SEP& sep, std::uint8_t (&reply)[4], Core::OperationReturn& result,
               bool fresh = false) {
    ::ReadSEPConfigurationMode read(reply);
    return fresh ? Held::ReadInWrite(read, sep, result) : ExecuteAndReport(read, &sep, result);
}

void SetUnlessEmpty(Schema::SEP& sep, const char* name, const std::string& text) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        sep, Core::Attribute(name, Core::AttributeValue(text)), false);
}

}  // namespace

}  // namespace SepConfigurationDetail

// ---- the reads

ReadSEPConfigurationMode::ReadSEPConfigurationMode() : Core::DeviceOperation(0) {}
ReadSEPConfigurationMode::~ReadSEPConfigurationMode() = default;

Common::shared_ptr<Core::Filter> ReadSEPConfigurationMode::pFilterImpl() const {
    return SepConfigurationDetail::NewFilter();
}

Core::OperationReturn ReadSEPConfigurationMode::visit(Schema::SEP& sep) {
    using namespace SepConfigurationDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    std::uint8_t reply[4] = {};
    if (!ReadModes(sep, reply, result)) return result;
    // A mode outside 0 to 7 publishes nothing for its byte.
    SetUnlessEmpty(sep, ATTR_NAME_NVRAM_CONFIGURATION_MODE,
                   reply[0] < kModeCount ? kNvramModes[reply[0]] : "");
    SetUnlessEmpty(sep, ATTR_NAME_CURRENT_CONFIGURATION_MODE,
                   reply[1] < kModeCount ? kCurrentModes[reply[1]] : "");
    return result;
}

ReadSEPZoning::ReadSEPZoning() : Core::DeviceOperation(0) {}
ReadSEPZoning::~ReadSEPZoning() = default;

Common::shared_ptr<Core::Filter> ReadSEPZoning::pFilterImpl() const {
    return SepConfigurationDetail::NewFilter();
}

Core::OperationReturn ReadSEPZoning::visit(Schema::SEP& sep) {
    using namespace SepConfigurationDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    std::uint8_t reply[2] = {};
    ::ReadSEPZoning read(reply);
    if (!ExecuteAndReport(read, &sep, result)) return result;
    sep.SetAttributeFromString(ATTR_NAME_ENABLE_SEP_ZONING,
                               reply[0] == kZonedStored && reply[1] == 0
                                   ? ATTR_VALUE_ENABLE_SEP_ZONING_TRUE
                                   : ATTR_VALUE_ENABLE_SEP_ZONING_FALSE);
    return result;
}

// ---- the writes

WriteSetSEPConfigurationMode::WriteSetSEPConfigurationMode() : Core::DeviceOperation(7) {}
WriteSetSEPConfigurationMode::~WriteSetSEPConfigurationMode() = default;

Common::shared_ptr<Core::Filter> WriteSetSEPConfigurationMode::pFilterImpl() const {
    return SepConfigurationDetail::NewFilter();
}

Common::shared_ptr<Core::Capability> WriteSetSEPConfigurationMode::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace SepConfigurationDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    const std::string stored = device->HasAttribute(ATTR_NAME_NVRAM_CONFIGURATION_MODE)
                                   ? device->GetAttributeString(ATTR_NAME_NVRAM_CONFIGURATION_MODE)
                                   : ATTR_VALUE_NVRAM_CONFIGURATION_MODE_0;
    Core::CapabilitySubscriber::AddCapability(
        root, InterfaceSettings::ChoiceClass(ATTR_NAME_CONFIGURATION_MODE, kModes, stored,
                                             ATTR_VALUE_CONFIGURATION_MODE_0));
    return root;
}

Core::OperationReturn WriteSetSEPConfigurationMode::visit(Schema::SEP& sep) {
    using namespace SepConfigurationDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_CONFIGURATION_MODE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_CONFIGURATION_MODE);
        return result;
    }
    // An unknown text is refused, never written as mode 0.
    const auto mode =
        InterfaceSettings::ChooseCode(kModes, *this, ATTR_NAME_CONFIGURATION_MODE, result);
    if (!mode) return result;
    // The mode the SEP keeps already, read in the write, is not written again.
    std::uint8_t reply[4] = {};
    if (!ReadModes(sep, reply, result, true)) return result;
    if (auto kept = Held::Unchanged(*mode, reply[0], kSepSettingKept)) return *kept;
    WriteSEPConfigurationMode write(*mode);
    ExecuteAndReport(write, &sep, result);
    return result;
}

WriteSetSEPZoning::WriteSetSEPZoning() : Core::DeviceOperation(7) {}
WriteSetSEPZoning::~WriteSetSEPZoning() = default;

Common::shared_ptr<Core::Filter> WriteSetSEPZoning::pFilterImpl() const {
    return SepConfigurationDetail::NewFilter();
}

Common::shared_ptr<Core::Capability> WriteSetSEPZoning::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace SepConfigurationDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    const std::string current = device->HasAttribute(ATTR_NAME_ENABLE_SEP_ZONING)
                                    ? device->GetAttributeString(ATTR_NAME_ENABLE_SEP_ZONING)
                                    : ATTR_VALUE_ENABLE_SEP_ZONING_FALSE;
    Core::CapabilitySubscriber::AddCapability(
        root, InterfaceSettings::ChoiceClass(ATTR_NAME_ENABLE_SEP_ZONING, kZoning, current,
                                             ATTR_VALUE_ENABLE_SEP_ZONING_TRUE));
    return root;
}

Core::OperationReturn WriteSetSEPZoning::visit(Schema::SEP& sep) {
    using namespace SepConfigurationDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_ENABLE_SEP_ZONING)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_ENABLE_SEP_ZONING);
        return result;
    }
    const auto enable =
        InterfaceSettings::ChooseCode(kZoning, *this, ATTR_NAME_ENABLE_SEP_ZONING, result);
    if (!enable) return result;
    // The zoning the SEP runs with, read in the write, is not written again.
    std::uint8_t reply[2] = {};
    ::ReadSEPZoning read(reply);
    if (!Held::ReadInWrite(read, sep, result)) return result;
    const std::uint8_t zoned = reply[0] == kZonedStored && reply[1] == 0 ? 1 : 0;
    if (auto kept = Held::Unchanged(*enable, zoned, kSepSettingKept)) return *kept;
    ::WriteSEPZoning write(*enable);
    // The SEP shows the new zoning only once it has taken it.
    if (ExecuteAndReport(write, &sep, result))
        sep.SetAttributeFromString(ATTR_NAME_ENABLE_SEP_ZONING,
                                   GetAttributeString(ATTR_NAME_ENABLE_SEP_ZONING));
    return result;
}

}  // namespace Operations
