/*
 * Small helpers that write or remove rows on the caller's device in list order, and read identify
 * fields through their catalogue entries.
 */
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void SetFlags(Core::AttributeSource& device, std::initializer_list<FlagRow> rows) {
    for (const FlagRow& row : rows) Rows::SetYesNo(device, row.name, row.on);
}

void RemoveAttributes(Core::AttributeSource& device, std::initializer_list<const char*> names) {
    for (const char* name : names) device.RemoveAttribute(name);
}

std::uint32_t YetMoreControllerFlags(const IdentifyData& identify) {
    const auto& field = CatalogueField<"IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags">();
    return static_cast<std::uint32_t>(field.Number(identify));
}

std::uint8_t FeaturesSupportedByte(const IdentifyData& identify, std::uint64_t n) {
    const auto& field = CatalogueField<"IDENTIFY_CONTROLLER", "pbFeaturesSupported">();
    // Both limits are needed: n must stay inside the field, and the resulting offset inside the
    // buffer, which may hold less than the whole layout.
    const std::uint64_t at = field.offset + n;
    if (n >= field.size || at >= identify.ByteSize()) return 0;
    return identify.Bytes()[at];
}

}  // namespace Operations
