// What the controller is, as the controller information read publishes it: firmware family and
// OEM id (from the controller-name constant, ControllerIdentityTable.h), adapter type, vendor,
// product and family ids from the identify data, the marketing model text and whether the
// controller supports the requery command (PublishRequeryCommandSupport, ControllerPublishers.h).
//
// Adapter type: ATTR_VALUE_ADAPTER_TYPE_GENERIC_ARRAY_CONTROLLER for an unknown family, else
// ATTR_VALUE_ADAPTER_TYPE_DRAVEL for the host-bus-adapter models of the Portell, Pervan, Trasken
// and OEM1 families (ControllerModels::IsHostBusAdapterModel, exact names), else
// ATTR_VALUE_ADAPTER_TYPE_QUORVEX.
//
// LookupMarketingName: "Quorvex" for a controller without ATTR_NAME_CONTROLLER_NAME; the model
// table's text (trimmed, possibly empty) for a name it holds; else the trimmed vendor id (or
// "Quorvex"), then the trimmed family id and product id, each after one space when not empty;
// "Quorvex" when that comes out blank. The model table is filled once, under its mutex, on first
// use.
//
// Requery support: with feature pages, page 0Eh sub-page 2 with wPageLength above 1 and bit 0 of
// dwDetailBitsSupported; without, a Grell model (its name holds ATTR_VALUE_CONTROLLER_NAME_GRELL_)
// or ControllerModels::kRequeryModel, or a Portell family whose firmware version reads (as its
// longest leading decimal number, in single precision) 4.5 or more.
//
// Thread-safety: the model table is filled once under its mutex and only read afterwards.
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
