#include "FLASHMOD/operations/src/sep/SEPFlashProducts.h"

#include <cstdlib>
#include <mutex>

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/drive/DriveIdentityHelpers.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

enum class SEPImage : std::uint8_t { None, Raw, SRecord };
enum class SEPReturn : std::uint8_t { None, Address, Product, AddressShift };

// One product: its key (padded to 16 characters), its record, its minimum revision, and for mode
// 239 its image format and how it is recognised after the reset.
struct SEPProductRow {
    const char* product;
    FlashProductInfo info;
    float minimum;
    SEPImage image;
    SEPReturn back;
};

// The products the system flashes, by kind of row.
constexpr FlashProductInfo kMode7{7, 0, 0, 0, 1};
constexpr FlashProductInfo kMode14Ordered{14, 4096, 0, 0, 1};
constexpr FlashProductInfo kMode14{14, 4096, 0, 0, 255};
constexpr FlashProductInfo kMode14Small{14, 256, 0, 0, 255};
constexpr FlashProductInfo kReset135{239, 0, 135000, 0, 255};
constexpr FlashProductInfo kReset135OnError{239, 0, 135000, 1, 255};
constexpr FlashProductInfo kReset135OnErrorOrdered{239, 0, 135000, 1, 1};
constexpr FlashProductInfo kReset255OnErrorOrdered{239, 0, 255000, 1, 1};
constexpr FlashProductInfo kReset375{239, 0, 375000, 0, 255};

constexpr SEPProductRow kSEPProducts[] = {
    {"ZK EXP-M7", kMode7, 1.0f, SEPImage::None, SEPReturn::None},
    {"ZK EXP-E1", kMode14Ordered, 0.02f, SEPImage::None, SEPReturn::None},
    {"ZK EXP-E2A", kMode14, 0.02f, SEPImage::None, SEPReturn::None},
    {"ZK EXP-E2B", kMode14, 0.02f, SEPImage::None, SEPReturn::None},
    {"ZK EXP-E256", kMode14Small, 0.02f, SEPImage::None, SEPReturn::None},
    {"ZK BP-S12A", kReset135, 1.2f, SEPImage::SRecord, SEPReturn::Address},
    {"ZK BP-S12B", kReset135, 1.2f, SEPImage::SRecord, SEPReturn::Address},
    {"ZK SW-P1", kReset135OnErrorOrdered, 0.02f, SEPImage::Raw, SEPReturn::Product},
    {"ZK SW-P2", kReset135OnErrorOrdered, 0.02f, SEPImage::Raw, SEPReturn::Product},
    {"ZK BP-S255", kReset255OnErrorOrdered, 0.02f, SEPImage::SRecord, SEPReturn::Address},
    {"ZK BP-SR1", kReset135OnErrorOrdered, 0.02f, SEPImage::SRecord, SEPReturn::Address},
    {"ZK BP-SR12", kReset135OnErrorOrdered, 1.2f, SEPImage::SRecord, SEPReturn::Address},
    {"ZK BP-S02", kReset135, 0.02f, SEPImage::SRecord, SEPReturn::Address},
    {"ZK BP-SHIFT", kReset375, 0.02f, SEPImage::SRecord, SEPReturn::AddressShift},
    {"ZK BP-R1", kReset135, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-R2", kReset135, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-R3", kReset135, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-R4", kReset135, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-R5", kReset135, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-R6", kReset135, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-RF1", kReset135OnError, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-RF2", kReset135OnError, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-RF3", kReset135OnError, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-RF4", kReset135OnError, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-RF5", kReset135OnError, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-RF6", kReset135OnError, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-RF7", kReset135OnError, 0.02f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-R0", kReset135, 0.0f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-RA1", kReset135, 0.01f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-RA2", kReset135, 0.01f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-RA3", kReset135, 0.01f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-RA4", kReset135, 0.01f, SEPImage::Raw, SEPReturn::Address},
    {"ZK BP-RB1", kReset135OnError, 0.01f, SEPImage::Raw, SEPReturn::Address},
};

constexpr const char* kSEPResetOptionProducts[] = {"ZK SW-P1", "ZK SW-P2", "ZK BP-S255",
                                                   "ZK BP-SHIFT"};
constexpr const char* kSEPDeviceNumberOrderProducts[] = {"ZK BP-R1", "ZK BP-R2", "ZK BP-R3"};

// A product identifier as SCSI inquiry data carries it: 16 characters, blank-padded.
std::string SEPProductKey(const char* product) {
    std::string key(product);
    if (key.size() < 16) key.resize(16, ' ');
    return key;
}

struct SEPProductTables {
    FlashProductTable products;
    SEPMinimumFirmwareTable minimums;
    std::map<std::string, SEPProductRow> rows;
};

// Filled once, whichever thread asks first.
const SEPProductTables& SEPTables() {
    static SEPProductTables tables;
    static std::once_flag filled;
    std::call_once(filled, [] {
        for (const SEPProductRow& row : kSEPProducts) {
            const std::string key = SEPProductKey(row.product);
            tables.products[key] = row.info;
            tables.minimums[key] = row.minimum;
            tables.rows.emplace(key, row);
        }
        tables.products[kGenericSEPKey] = kReset135;
    });
    return tables;
}

const SEPProductRow* FindSEPRow(const std::string& key) {
    const auto& rows = SEPTables().rows;
    const auto it = rows.find(key);
    return it == rows.end() ? nullptr : &it->second;
}

}  // namespace

bool FlashProductInfo::ShouldResetAfterFlash(const std::string& status) const {
    if (mode != 239) return false;
    return status == ATTR_VALUE_STATUS_SUCCESS ||
           (resetAfterFlashError != 0 && status == ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR);
}

const FlashProductTable& BuildFlashProductTable() {
    return SEPTables().products;
}

const SEPMinimumFirmwareTable& BuildSEPMinimumFirmwareTable() {
    return SEPTables().minimums;
}

std::string GetSEPFlashProductKey(const Common::shared_ptr<Core::Device>& sep) {
    const std::string key = EnclosureModelName(sep);
    if (BuildFlashProductTable().count(key) == 0 && WriteSetCapabilityMask::AnySepFlash.load())
        return kGenericSEPKey;
    return key;
}

void GetFlashProductInfo(const Common::shared_ptr<Core::Device>& sep, FlashProductInfo& info) {
    if (const std::optional<FlashProductInfo> row = FindFlashProduct(GetSEPFlashProductKey(sep)))
        info = *row;
}

std::optional<FlashProductInfo> FindFlashProduct(const std::string& key) {
    const FlashProductTable& table = BuildFlashProductTable();
    const auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::optional<float> FindSEPMinimumFirmware(const std::string& key) {
    const SEPMinimumFirmwareTable& table = BuildSEPMinimumFirmwareTable();
    const auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

bool IsSEPFlashable(const Common::shared_ptr<Core::Device>& sep) {
    return FindFlashProduct(GetSEPFlashProductKey(sep)).has_value();
}

bool IsSEPFirmwareAtMinimum(const Common::shared_ptr<Core::Device>& sep) {
    const std::optional<float> minimum = FindSEPMinimumFirmware(GetSEPFlashProductKey(sep));
    if (!minimum || *minimum == 0.0f) return true;
    const float revision =
        sep && sep->HasAttribute(ATTR_NAME_FIRMWARE_REVISION)
            ? std::strtof(sep->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION).c_str(), nullptr)
            : 0.0f;
    return !(*minimum > revision);
}

bool IsSEPRawImageKey(const std::string& key) {
    if (key == kGenericSEPKey) return true;
    const SEPProductRow* row = FindSEPRow(key);
    return row != nullptr && row->image == SEPImage::Raw;
}

bool IsSEPRediscoverByProductKey(const std::string& key) {
    const SEPProductRow* row = FindSEPRow(key);
    return row != nullptr && row->back == SEPReturn::Product;
}

bool IsSEPAddressShiftKey(const std::string& key) {
    const SEPProductRow* row = FindSEPRow(key);
    return row != nullptr && row->back == SEPReturn::AddressShift;
}

bool IsSEPResetOptionKey(const std::string& key) {
    for (const char* product : kSEPResetOptionProducts)
        if (SEPProductKey(product) == key) return true;
    return false;
}

bool IsSEPDeviceNumberOrderKey(const std::string& key) {
    for (const char* product : kSEPDeviceNumberOrderProducts)
        if (SEPProductKey(product) == key) return true;
    return false;
}

}  // namespace Operations
