/*
 * Derives display texts from device attributes through fixed tables, with a computed or default
 * answer where no row fits. Capacity is looked up by exact block count first and calculated only
 * on a miss. Enclosure names take one of two routes, a prefix rule that depends on the controller
 * above the device or an exact table match, and fall back to the product id. The location hint is
 * a plain chain of exact text comparisons.
 */
#include "STORAGEMOD/schema/src/drive/DriveIdentityHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/LibraryConstants.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"

namespace {

// Exact total-block counts of known drives and their marketing block counts.
constexpr const char* kCapacityRows[][2] = {
    {"644700", "675840"},         {"636508", "675840"},         {"1091000", "1126400"},
    {"1082808", "1126400"},       {"2051000", "2202010"},       {"2042808", "2202010"},
    {"4110000", "4404020"},       {"8386000", "9017758"},       {"8380080", "9017758"},
    {"8377808", "9017758"},       {"8371888", "9017758"},       {"17765332", "19084088"},
    {"17765308", "19084088"},     {"71132960", "75497478"},     {"117210240", "125829120"},
    {"117231408", "125829120"},   {"143374738", "150994948"},   {"234441648", "251658240"},
    {"286749488", "306184198"},   {"292968750", "314572800"},   {"312581808", "335544320"},
    {"488397168", "524288000"},   {"585937500", "629145600"},   {"585929308", "629145600"},
    {"781250000", "838860800"},   {"879097968", "943718400"},   {"976773168", "1048576000"},
    {"1172123568", "1258291200"}, {"1465149168", "1572864000"}, {"1953525168", "2147483648"},
    {"3907029168", "4294967296"}, {"5860533168", "6442450944"}, {"7814037168", "8589934592"},
};

// The rows go into a table shared through MarketingCapacityTexts, and only if it is still empty,
// so existing entries are kept. After the one-time fill this function only reads it.
const Common::map<std::string, std::string>& CapacityTable() {
    static std::once_flag filled;
    std::call_once(filled, [] {
        Common::map<std::string, std::string>& table = MarketingCapacityTexts();
        if (!table.Empty()) return;
        for (const auto& row : kCapacityRows) table.Insert(row[0], row[1]);
    });
    return MarketingCapacityTexts();
}

// The 64-bit integer of a non-negative value, truncated; values beyond 64 bits saturate.
std::uint64_t TruncateToUInt64(double value) {
    if (!(value > 0)) return 0;  // also NaN
    // The limit is 2^64 itself, because a double cannot hold 2^64 - 1 exactly. Converting a value
    // this large to the integer type would be undefined behaviour.
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// Drawer families: product ids beginning with these take the drawer names on the external-array
// firmware family.
constexpr char kInternalDrawerPrefix[] = "QDI";
constexpr char kExternalDrawerPrefix[] = "QDE";
// Used both by the prefix rule and by rows of the table below, so a change here alters both
// routes.
constexpr char kInternalDrawerName[] = "QVX-IDRAWER";
constexpr char kExternalDrawerName[] = "QVX-EDRAWER";

// Inquiry product identifiers of the maker's enclosures, enclosure processor boards, SAS switches
// and connection modules (16 characters, blank padded) and their display names.
constexpr const char* kEnclosureRows[][2] = {
    {"ZKT-DRW-I 5U84  ", kInternalDrawerName}, {"ZKT-DRW-E 5U84  ", kExternalDrawerName},
    {"ZKT-DRW-E 4U60  ", kExternalDrawerName}, {"QE12 LFF 2U     ", "QVX-ENC-2U12"},
    {"QE12 LFF 2U B   ", "QVX-ENC-2U12"},      {"QE12-SEP 2U     ", "QVX-ENC-2U12"},
    {"QE25 SFF 2U     ", "QVX-ENC-2U25"},      {"QE25 SFF 2U B   ", "QVX-ENC-2U25"},
    {"QE25-SEP 2U     ", "QVX-ENC-2U25"},      {"QE25 SFF 2U DM  ", "QVX-ENC-2U25"},
    {"ZKT SEP BRD 8   ", "QVX-SEP-BOARD"},     {"ZKT SEP BRD 16  ", "QVX-SEP-BOARD"},
    {"ZKT SEP BRD 24  ", "QVX-SEP-BOARD"},     {"ZKT SEP BRD NV  ", "QVX-SEP-BOARD"},
    {"QSW 6G SAS SW   ", "QVX-SAS-SWITCH"},    {"QSW 12G SAS SW  ", "QVX-SAS-SWITCH"},
    {"QSW 12G SAS SW2 ", "QVX-SAS-SWITCH"},    {"QCM 6G IO MOD   ", "QVX-CONN-MODULE"},
    {"QCM 12G IO MOD  ", "QVX-CONN-MODULE"},   {"QCM 12G IO MOD2 ", "QVX-CONN-MODULE"},
};

bool BeginsWith(const std::string& text, const char* prefix) {
    // compare clips the range to the text's length, so a text shorter than the prefix simply does
    // not match.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

std::string MarketingCapacityText(const Core::AttributeSource& drive) {
    if (!drive.HasAttribute(ATTR_NAME_TOTAL_BLOCKS)) return std::string();
    const std::string totalBlocks = drive.GetAttributeString(ATTR_NAME_TOTAL_BLOCKS);
    const Common::map<std::string, std::string>& table = CapacityTable();
    // The match is on text, not on the number. The table also differs from the formula:
    // "117231408" answers "125829120" here, while the calculation below would give 125829130.
    const auto known = table.Find(totalBlocks);
    if (known != table.End()) return known->second;

    unsigned short blockSize = 512;
    if (drive.HasAttribute(ATTR_NAME_BLOCK_SIZE))
        Common::ParseUInt16(blockSize, drive.GetAttributeString(ATTR_NAME_BLOCK_SIZE));
    if (blockSize == 0) blockSize = 512;  // a zero (or wrapped) size would divide by zero

    double bytes = Common::StringToDouble(totalBlocks) * blockSize;
    // Infinity would never drop below 1000 and the loop below would not end. A count read as zero
    // still leaves the function as "10".
    if (!std::isfinite(bytes) || bytes < 0) bytes = 0;  // not a usable count: read as no blocks
    int divisions = 0;
    // Decimal steps down, then the same number of binary steps up. Example with 1000215216 blocks
    // of 512 bytes: 512110190592 bytes become 512.110190592 after 3 divisions, cut to 512.1; times
    // 1024 three times and divided by 512 that is 1073951539.2, returned as "1073951540".
    while (bytes >= 1000) {
        bytes /= 1000;
        ++divisions;
    }
    // One decimal, cut (not rounded) after the first digit that follows the point.
    char text[64];
    // %f itself rounds to six decimals before the cut, so 1.99999996 becomes "2.000000" and then
    // 2.0, not 1.9.
    std::snprintf(text, sizeof text, "%f", bytes);
    if (char* point = std::strchr(text, '.'); point && point[1] != '\0') point[2] = '\0';
    double marketing = Common::StringToDouble(text);
    for (int i = 0; i < divisions; ++i) marketing *= 1024;
    marketing /= blockSize;

    const std::uint64_t blocks = TruncateToUInt64(marketing);
    constexpr std::uint64_t kLargestTen = std::numeric_limits<std::uint64_t>::max() / 10 * 10;
    // The added 1 moves exact multiples up as well: 20 becomes 30.
    const std::uint64_t tens = blocks / 10 + 1;
    // Compared before multiplying, since tens * 10 could pass 64 bits and wrap to a small number;
    // the cap is 18446744073709551610.
    return Common::UInt64ToString(tens > kLargestTen / 10 ? kLargestTen : tens * 10);
}

std::string DriveLocationHint(const Common::shared_ptr<Core::Device>& controller,
                              const Core::AttributeSource& drive) {
    // The handle is tested first, so an empty one is never dereferenced.
    if (!controller ||
        !controller->AttributeEquals(ATTR_NAME_CONTROLLER_NAME, ATTR_VALUE_CONTROLLER_NAME_VARNEL))
        return ATTR_VALUE_LOCATION_HINT_NONE;
    if (!drive.HasAttribute(ATTR_NAME_BOX) || !drive.HasAttribute(ATTR_NAME_BAY))
        return ATTR_VALUE_LOCATION_HINT_NONE;
    if (!drive.AttributeEquals(ATTR_NAME_BOX, "0")) return ATTR_VALUE_LOCATION_HINT_NONE;
    if (drive.AttributeEquals(ATTR_NAME_BAY, "6"))
        return ATTR_VALUE_LOCATION_HINT_FARTHEST_FROM_MEMORY;
    if (drive.AttributeEquals(ATTR_NAME_BAY, "7"))
        return ATTR_VALUE_LOCATION_HINT_CLOSEST_TO_MEMORY;
    return ATTR_VALUE_LOCATION_HINT_NONE;
}

std::string EnclosureModelName(const Common::shared_ptr<Core::Device>& device) {
    if (!device || !device->HasAttribute(ATTR_NAME_PRODUCT_ID)) return std::string();
    const std::string productId = device->GetAttributeString(ATTR_NAME_PRODUCT_ID);
    const bool internalDrawer = BeginsWith(productId, kInternalDrawerPrefix);
    const bool externalDrawer = BeginsWith(productId, kExternalDrawerPrefix);
    // The tree walk takes tree mutexes: done before the lookup mutex, never under it.
    bool externalArrayFamily = false;
    if (internalDrawer || externalDrawer)
        externalArrayFamily = Schema::FindNamedControllerOrTop(device)->AttributeEquals(
            ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
            ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR);

    std::lock_guard<Common::Synchronization::TableMutex> hold(EnclosureModelNameMutex());
    if (internalDrawer || externalDrawer) {
        // Prefixed ids never reach the table: outside this firmware family they are returned
        // unchanged. The "ZKT-DRW" rows, in contrast, give drawer names under any controller.
        if (!externalArrayFamily) return productId;
        return internalDrawer ? kInternalDrawerName : kExternalDrawerName;
    }
    // All 16 characters must match, trailing blanks included; a trimmed "QE12 LFF 2U" finds no row
    // and is returned as it is.
    for (const auto& row : kEnclosureRows)
        if (productId == row[0]) return row[1];
    return productId;
}
