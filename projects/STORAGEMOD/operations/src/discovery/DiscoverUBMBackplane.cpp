#include "STORAGEMOD/operations/src/discovery/DiscoverUBMBackplane.h"

#include <cstdint>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/UBMBackplane.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

using StructureCatalogue::CatalogueField;
using StructureCatalogue::FieldPlace;

constexpr std::size_t kMaxBackplanes = 32;

template <StructureCatalogue::FieldName F>
const FieldPlace& BackplaneEntryField() {
    return CatalogueField<"UBM_DESCRIPTOR", F>();
}

// Entry i of the reply; nowhere beyond the 32 entries the reply holds.
FieldPlace BackplaneEntry(std::size_t i) {
    const FieldPlace& last = BackplaneEntryField<"bFlashStatus">();
    return CatalogueField<"BACKPLANE_INFO", "bUBMDescriptors">().Element(i,
                                                                         last.offset + last.size);
}

class DiscoverUBMBackplaneFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        FilterOFAStatus activation(0);
        Core::FilterReturn answer = activation.Apply(device);
        if (!device || !device->IsAttributeTrue(ATTR_NAME_SEP_HAS_UBM_BACKPLANE)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            answer.SetUnavailableComment("No UBM backplanes found or supported");
        }
        return answer;
    }
};

const char* BackplaneProgrammingCapsText(std::uint8_t code) {
    static const char* const kCaps[] = {
        ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_NOT_SUPPORTED,
        ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_ONLINE_SUPPORTED,
        ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_OFFLINE_SUPPORTED,
        ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_VENDOR_SPECIFIC,
    };
    return code < std::size(kCaps) ? kCaps[code]
                                   : ATTR_VALUE_BACKPLANE_UBM_PROGRAMMING_CAPS_UNKNOWN;
}

const char* BackplaneFlashStatusText(std::uint8_t code) {
    static const char* const kFlash[] = {
        ATTR_VALUE_FLASH_STATUS_OK,          ATTR_VALUE_FLASH_STATUS_SUCCESS,
        ATTR_VALUE_FLASH_STATUS_NEEDED,      ATTR_VALUE_FLASH_STATUS_FAILED,
        ATTR_VALUE_FLASH_STATUS_IN_PROGRESS,
    };
    return code < std::size(kFlash) ? kFlash[code] : ATTR_VALUE_FLASH_STATUS_UNKNOWN;
}

void SetBackplaneValue(Core::Device& backplane, const char* name,
                       const Core::AttributeValue& value) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(backplane, Core::Attribute(name, value),
                                                       false);
}

void PublishBackplaneEntry(Core::Device& backplane, const std::uint8_t* reply, std::uint64_t length,
                           const FieldPlace& entry) {
    const auto number = [&](const FieldPlace& field) {
        return Core::AttributeValue(ReplyNumber(reply, length, entry.Within(field)));
    };
    // The identity strings are kept whole, padding included.
    const auto whole = [&](const FieldPlace& field) {
        return Core::AttributeValue(ReplyChars(reply, length, entry.Within(field)));
    };
    const auto code = [&](const FieldPlace& field) {
        return static_cast<std::uint8_t>(ReplyNumber(reply, length, entry.Within(field)));
    };
    SetBackplaneValue(backplane, ATTR_NAME_UBM_INSTANCE,
                      number(BackplaneEntryField<"bUBMInstance">()));
    SetBackplaneValue(backplane, ATTR_NAME_VERSION_MAJOR,
                      number(BackplaneEntryField<"bVersionMajor">()));
    SetBackplaneValue(backplane, ATTR_NAME_VERSION_MINOR,
                      number(BackplaneEntryField<"bVersionMinor">()));
    SetBackplaneValue(backplane, ATTR_NAME_BACKPLANE_UBM_PROGRAMMING_CAPS,
                      Core::AttributeValue(BackplaneProgrammingCapsText(
                          code(BackplaneEntryField<"bProgrammingCaps">()))));
    SetBackplaneValue(backplane, ATTR_NAME_BOX_NUMBER, number(BackplaneEntryField<"bBoxNumber">()));
    SetBackplaneValue(backplane, ATTR_NAME_BAY_COUNT,
                      number(BackplaneEntryField<"bTotalBayCount">()));
    SetBackplaneValue(backplane, ATTR_NAME_PCI_VENDOR_ID,
                      number(BackplaneEntryField<"wPCIVendorID">()));
    SetBackplaneValue(backplane, ATTR_NAME_DEVICE_CODE,
                      number(BackplaneEntryField<"dwDeviceCode">()));
    SetBackplaneValue(backplane, ATTR_NAME_PRODUCT_ID, whole(BackplaneEntryField<"bProductID">()));
    SetBackplaneValue(backplane, ATTR_NAME_PRODUCT_PART_NUMBER,
                      whole(BackplaneEntryField<"bProductPartNumber">()));
    SetBackplaneValue(backplane, ATTR_NAME_BOARD_PART_NUMBER,
                      whole(BackplaneEntryField<"bBoardPartNumber">()));
    SetBackplaneValue(backplane, ATTR_NAME_FLASH_STATUS,
                      Core::AttributeValue(
                          BackplaneFlashStatusText(code(BackplaneEntryField<"bFlashStatus">()))));
}

}  // namespace

DiscoverUBMBackplane::DiscoverUBMBackplane() : Core::DeviceOperation(7) {}

DiscoverUBMBackplane::~DiscoverUBMBackplane() = default;

Common::shared_ptr<Core::Filter> DiscoverUBMBackplane::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverUBMBackplaneFilter());
}

Core::OperationReturn DiscoverUBMBackplane::visit(Schema::SEP& sep) {
    Core::OperationReturn result;
    if (!sep.IsAttributeTrue(ATTR_NAME_SEP_HAS_UBM_BACKPLANE)) return result;
    const std::uint16_t device =
        Common::StringToUInt16(sep.GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
    SenseControllerCommand<BackplaneInfoTrait> info(device);
    BMICDevice* transport = &sep;
    ExecuteAndReport(info, transport, result);
    if (!result.IsSuccess()) return result;
    const std::uint8_t* reply = info.GetBytes();
    const std::uint64_t length = info.GetBufferSize();
    const std::uint64_t count =
        ReplyNumber(reply, length, CatalogueField<"BACKPLANE_INFO", "bNumberOfBackplanes">());
    for (std::size_t i = 0; i < count && i < kMaxBackplanes; ++i) {
        const FieldPlace entry = BackplaneEntry(i);
        if (!entry.Found() || entry.offset + entry.size > length) break;
        Common::shared_ptr<Core::Device> backplane(
            new Schema::UBMBackplane(Common::UInt16ToString(device) + ":" +
                                     Common::UInt16ToString(static_cast<std::uint16_t>(i))));
        // A new backplane never equals one in the tree, so the SEP adopts this very object.
        sep.ReceiveDevice(backplane);
        PublishBackplaneEntry(*backplane, reply, length, entry);
    }
    return result;
}

}  // namespace Operations
