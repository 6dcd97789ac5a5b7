// What the controller is, as the controller read publishes it: family and OEM id
// (ControllerIdentityTable.h), adapter type (GENERIC_ARRAY_CONTROLLER for an unknown family, DRAVEL
// for the HBA models of four families, else QUORVEX), vendor, product and family ids, the marketing
// model text and requery support.
// LookupMarketingName: "Quorvex" without ATTR_NAME_CONTROLLER_NAME; the model table's trimmed text
// for a name it holds; else vendor, family and product ids trimmed and joined by spaces ("Quorvex"
// when blank). The table is filled once under its mutex.
// Requery support: with feature pages, page 0Eh/2 longer than 1 with bit 0 of
// dwDetailBitsSupported; without, a Grell model, ControllerModels::kRequeryModel, or a Portell
// firmware of 4.5 or more.
#pragma once

#include <cstddef>
#include <string>

#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Operations {

// The named controller models the read tests (ControllerModelRows.cpp).
class ControllerModels {
public:
    // The model whose encryption configuration can be locked out.
    static const char* const kEncryptionLockoutModel;
    // The model besides the Grell ones that supports the requery command without feature pages.
    static const char* const kRequeryModel;
    // The three models of firmware 2.04 that need an upgrade.
    static bool IsVortaneModel(const std::string& name);
    // The host-bus-adapter models of a family (exact name).
    static bool IsHostBusAdapterModel(const std::string& family, const std::string& name);
    // The model table's text for a name; false when it has no row for it.
    static bool FindMarketingName(const std::string& name, std::string& text);
    // Rows of the model table.
    static std::size_t MarketingNameCount();
};

std::string LookupMarketingName(const Core::AttributeSource& controller);

// ---- steps of the pass ----

// Sets ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY and ATTR_NAME_CONTROLLER_OEM_ID (also for an empty
// name); answers the family.
std::string PublishFirmwareFamilyAndOemId(Schema::ArrayController& controller,
                                          const std::string& controllerName);
void PublishAdapterType(Schema::ArrayController& controller, const std::string& controllerName,
                        const std::string& family);
// ATTR_NAME_FAMILY_ID (sFamilyID up to its first zero byte) while the family id is supported.
void PublishFamilyId(Schema::ArrayController& controller, const IdentifyData& identify);
// ATTR_NAME_CONTROLLER_VENDOR_ID and _PRODUCT_ID when dwTotalStructureLength is above 208.
void PublishVendorAndProductIds(Schema::ArrayController& controller, const IdentifyData& identify);
void PublishMarketingName(Schema::ArrayController& controller);

}  // namespace Operations
