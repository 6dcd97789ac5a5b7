/*
 * Works out what a controller is called and which family it belongs to, and publishes the results
 * as attributes. The steps build on each other through the controller: the marketing name is
 * composed from the name, vendor, family and product attributes, so those must be set first. The
 * adapter type needs the family that PublishFirmwareFamilyAndOemId answers, and without feature
 * pages the requery test reads back the firmware family and version.
 */
#include "STORAGEMOD/operations/src/reads/controller/ControllerModelIdentity.h"

#include <charconv>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"

namespace Operations {

namespace {

constexpr char kBrand[] = "Quorvex";
// dwTotalStructureLength must reach past sVendorID (200, 8 bytes) for the ids to count.
constexpr std::uint64_t kIdsEnd = 208;
// The firmware from which a Portell controller without feature pages takes the requery command.
constexpr float kPortellRequeryFirmware = 4.5f;

// The field accessors are functions, so the catalogue is asked at the time of use and not while
// static objects are being set up.
const FieldPlace& TotalLength() {
    return CatalogueField<"IDENTIFY_CONTROLLER", "dwTotalStructureLength">();
}
const FieldPlace& VendorId() {
    return CatalogueField<"IDENTIFY_CONTROLLER", "sVendorID">();
}
const FieldPlace& ProductId() {
    return CatalogueField<"IDENTIFY_CONTROLLER", "sProductID">();
}
const FieldPlace& FamilyId() {
    return CatalogueField<"IDENTIFY_CONTROLLER", "sFamilyID">();
}
const FieldPlace& DetailBitsSupported() {
    return CatalogueField<"SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT",
                          "dwDetailBitsSupported">();
}

void SetModelText(Schema::ArrayController& controller, const char* name, const std::string& text) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        controller, Core::Attribute(name, Core::AttributeValue(text)), false);
}

// The longest leading decimal number of text (digits, a point, digits), 0 when there is none.
float LeadingNumber(const std::string& text) {
    // end marks how much of the text is accepted as a number so far; whatever follows it is
    // ignored.
    std::size_t end = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const std::size_t integral = end;
    if (end < text.size() && text[end] == '.') {
        std::size_t fraction = end + 1;
        while (fraction < text.size() && text[fraction] >= '0' && text[fraction] <= '9') ++fraction;
        // A point counts only with a digit on at least one side: "4.52-1" is read as 4.52, "4." as
        // 4 and ".5" as 0.5, while a lone "." leaves end at 0 and the answer 0.
        if (fraction > end + 1 || integral > 0) end = fraction;
    }
    float value = 0;
    if (end == 0) return value;
    // from_chars ignores the locale, so the point is the decimal sign everywhere. It leaves value
    // untouched on failure, which keeps the 0 set above.
    std::from_chars(text.data(), text.data() + end, value, std::chars_format::fixed);
    return value;
}

}  // namespace

std::string LookupMarketingName(const Core::AttributeSource& controller) {
    if (!controller.HasAttribute(ATTR_NAME_CONTROLLER_NAME)) return kBrand;
    std::string text;
    // A row in the model table wins over the ids, which are only joined when the name has no row.
    if (ControllerModels::FindMarketingName(
            controller.GetAttributeString(ATTR_NAME_CONTROLLER_NAME), text))
        return Common::Trim(text);
    std::string name = kBrand;
    // A vendor attribute that is present replaces the brand even when it is blank; the checks
    // after the loop deal with that case.
    if (controller.HasAttribute(ATTR_NAME_CONTROLLER_VENDOR_ID))
        name = Common::Trim(controller.GetAttributeString(ATTR_NAME_CONTROLLER_VENDOR_ID));
    for (const char* part : {ATTR_NAME_FAMILY_ID, ATTR_NAME_CONTROLLER_PRODUCT_ID}) {
        const std::string piece = Common::Trim(controller.GetAttributeString(part));
        // Blank parts add no space: vendor "AB", an empty family and product "C1" give "AB C1".
        if (!piece.empty()) name += " " + piece;
    }
    // With a blank vendor, name begins with a space, as in " F1 C1", and the final trim removes
    // it. Only when all three parts are blank does the brand come back.
    if (Common::Trim(name).empty()) return kBrand;
    return Common::Trim(name);
}

std::string PublishFirmwareFamilyAndOemId(Schema::ArrayController& controller,
                                          const std::string& controllerName) {
    // The family is both published and returned, so the adapter type step can use it without
    // reading the attribute back.
    const std::string family = LookupControllerFirmwareFamily(controllerName);
    controller.SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family);
    controller.SetAttributeFromString(ATTR_NAME_CONTROLLER_OEM_ID,
                                      LookupControllerOemId(controllerName));
    return family;
}

void PublishAdapterType(Schema::ArrayController& controller, const std::string& controllerName,
                        const std::string& family) {
    const char* type = ATTR_VALUE_ADAPTER_TYPE_QUORVEX;
    // The unknown family is tested first, so the host-bus-adapter lookup is never asked about it.
    if (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN)
        type = ATTR_VALUE_ADAPTER_TYPE_GENERIC_ARRAY_CONTROLLER;
    else if (ControllerModels::IsHostBusAdapterModel(family, controllerName))
        type = ATTR_VALUE_ADAPTER_TYPE_DRAVEL;
    controller.SetAttributeFromString(ATTR_NAME_ADAPTER_TYPE, type);
}

void PublishFamilyId(Schema::ArrayController& controller, const IdentifyData& identify) {
    // Depends on the support attribute published earlier in the pass; when it is not true, nothing
    // is written.
    if (controller.IsAttributeTrue(ATTR_NAME_FAMILY_ID_SUPPORTED))
        SetModelText(controller, ATTR_NAME_FAMILY_ID, FamilyId().Text(identify));
}

void PublishVendorAndProductIds(Schema::ArrayController& controller, const IdentifyData& identify) {
    // The comparison is strict: a length of 208 publishes neither id, 209 publishes both.
    if (TotalLength().Number(identify) <= kIdsEnd) return;
    SetModelText(controller, ATTR_NAME_CONTROLLER_VENDOR_ID, VendorId().Text(identify));
    SetModelText(controller, ATTR_NAME_CONTROLLER_PRODUCT_ID, ProductId().Text(identify));
}

void PublishMarketingName(Schema::ArrayController& controller) {
    SetModelText(controller, ATTR_NAME_MARKETING_NAME, LookupMarketingName(controller));
}

// The identify data is not used; the parameter keeps the signature the same as that of the other
// feature publishers.
void PublishRequeryCommandSupport(Schema::ArrayController& controller, const IdentifyData&,
                                  const FeaturePageData& featurePages, bool featurePagesSupported) {
    bool supported = false;
    if (featurePagesSupported) {
        const FeaturePageView page(featurePages, 0x0E, 0x02);
        // HasData comes first so that the detail bits are read only from a page that passed the
        // length test. Only bit 0 matters: 0x03 counts as supported, 0x02 does not.
        supported = page.HasData(1) && (page.Number(DetailBitsSupported()) & 0x01) != 0;
    } else {
        const std::string name = controller.GetAttributeString(ATTR_NAME_CONTROLLER_NAME);
        // The Grell text may stand anywhere in the name, whereas the requery model must match the
        // whole name.
        const bool namedModel = name.find(ATTR_VALUE_CONTROLLER_NAME_GRELL_) != std::string::npos ||
                                name == ControllerModels::kRequeryModel;
        // Versions are compared as numbers, not as text: "10.1" passes against 4.5, though it
        // would sort below "4.5" as a string. "4.50" passes too, since the limit itself is
        // included.
        const bool portellFirmware =
            controller.HasAttribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY) &&
            controller.HasAttribute(ATTR_NAME_FIRMWARE_VERSION) &&
            controller.GetAttributeString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY)
                    .find(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL) != std::string::npos &&
            LeadingNumber(controller.GetAttributeString(ATTR_NAME_FIRMWARE_VERSION)) >=
                kPortellRequeryFirmware;
        supported = namedModel || portellFirmware;
    }
    // Written on both outcomes, so an unsupported controller carries an explicit FALSE and not a
    // missing attribute.
    controller.SetAttributeFromString(ATTR_NAME_REQUERY_COMMAND_SUPPORTED,
                                      supported ? ATTR_VALUE_REQUERY_COMMAND_SUPPORTED_TRUE
                                                : ATTR_VALUE_REQUERY_COMMAND_SUPPORTED_FALSE);
}

}  // namespace Operations
