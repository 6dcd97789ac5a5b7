#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"

#include <algorithm>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"

namespace Operations::Rows {

namespace {

constexpr char kNamePrefix[] = "ATTR_NAME_";
constexpr char kSubsystem[] = "SUBSYSTEM_PARAMETERS";
constexpr char kPortInfo[] = "ADDITIONAL_PHYSICAL_PORT_INFO";

constexpr auto kInternalCount = &CatalogueField<kSubsystem, "bInternalPortCount">;
constexpr auto kExternalCount = &CatalogueField<kSubsystem, "bExternalPortCount">;
constexpr auto kInternalPorts = &CatalogueField<kSubsystem, "additionalInternalPortInfo">;
constexpr auto kExternalPorts = &CatalogueField<kSubsystem, "additionalExternalPortInfo">;

std::uint64_t PortEntrySize() {
    static const std::uint64_t size = [] {
        StructureCatalogue::RegisterAll();
        return StructureCatalogue::StructureSize(kPortInfo).value_or(0);
    }();
    return size;
}

// Entries a port list holds (8 of 32 bytes each).
std::uint64_t EntriesOf(const FieldPlace& list) {
    const std::uint64_t size = PortEntrySize();
    return size == 0 ? 0 : list.size / size;
}

}  // namespace

std::string ValueOf(const std::string& name, const char* suffix) {
    const std::size_t prefix = sizeof kNamePrefix - 1;
    const std::string stem = name.compare(0, prefix, kNamePrefix) == 0 ? name.substr(prefix) : name;
    return "ATTR_VALUE_" + stem + "_" + suffix;
}

std::string YesNo(const std::string& name, bool flag) {
    return ValueOf(name, flag ? "TRUE" : "FALSE");
}

std::string Enabled(const std::string& name, bool flag) {
    return ValueOf(name, flag ? "ENABLED" : "DISABLED");
}

void SetYesNo(Core::AttributeSource& controller, const char* name, bool flag) {
    controller.SetAttributeFromString(name, YesNo(name, flag));
}

void SetUnlessEmpty(Core::AttributeSource& controller, const char* name,
                    const Core::AttributeValue& value) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(controller, Core::Attribute(name, value),
                                                       false);
}

bool EqualsTrue(const Core::AttributeSource& controller, const char* name) {
    return controller.AttributeEquals(name, YesNo(name, true));
}

PortEntries::PortEntries(const SubsystemData& subsystem)
    : subsystem_(subsystem),
      internal_(std::min(kInternalCount().Number(subsystem), EntriesOf(kInternalPorts()))),
      external_(std::min(kExternalCount().Number(subsystem), EntriesOf(kExternalPorts()))) {}

std::uint64_t PortEntries::Number(std::uint64_t i, const FieldPlace& member) const {
    const FieldPlace& list = i < internal_ ? kInternalPorts() : kExternalPorts();
    const std::uint64_t entry = i < internal_ ? i : i - internal_;
    const std::uint64_t at = list.offset + entry * PortEntrySize();
    if (i >= Count() || at >= subsystem_.ByteSize()) return 0;
    return member.Number(subsystem_.Bytes() + at, subsystem_.ByteSize() - at);
}

}  // namespace Operations::Rows
