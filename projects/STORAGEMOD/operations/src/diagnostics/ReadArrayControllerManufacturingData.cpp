/*
 * Reads a controller's manufacturing record and publishes its fields as attributes. The
 * controller's own format attribute picks a code that is sent with the command and afterwards
 * selects the layout used to decode the reply. The reply is copied into a zeroed buffer of fixed
 * size, from which fields are cut by the offsets and widths in the tables. Texts, binary ids and
 * numbers are each converted in their own way before they are published.
 */
#include "STORAGEMOD/operations/src/diagnostics/ReadArrayControllerManufacturingData.h"

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticKeys.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

using namespace ControllerDiagnosticKeys;

namespace {

// Must cover the furthest field of either layout, because FieldBytes does no range check. The
// default layout ends at 51 + 15 = 66 and the OEM1 layout at 217 + 2 = 219.
constexpr std::size_t kManufacturingRecordSize = 256;

// A field of the record: where it lies, how many bytes, and the attribute it gives.
struct ManufacturingField {
    std::size_t at;
    std::size_t width;
    const char* name;
};

// Default layout, in publishing order (the world-wide id and the board revision are numbers).
constexpr ManufacturingField kDefaultSerial = {8, 15, "ATTR_NAME_MANUFACTURING_SERIAL_NUMBER"};
constexpr ManufacturingField kDefaultWwid = {0, 8, "ATTR_NAME_MANUFACTURING_WWID"};
// The offsets run on without gaps: 23 + 15 = 38 and 38 + 12 = 50, where the board revision lies.
// Changing one width means moving the fields behind it.
constexpr ManufacturingField kDefaultTexts[] = {
    {23, 15, "ATTR_NAME_MANUFACTURING_SPARE_PART_NUMBER"},
    {38, 12, "ATTR_NAME_MANUFACTURING_WELLNESS_LOG"},
};
constexpr ManufacturingField kDefaultBoardRevision = {50, 1,
                                                      "ATTR_NAME_MANUFACTURING_BOARD_REVISION"};
constexpr ManufacturingField kDefaultPartNumber = {51, 15, "ATTR_NAME_MANUFACTURING_PART_NUMBER"};

// OEM1 layout, in publishing order; the world-wide id comes first.
constexpr ManufacturingField kOem1Wwid = {1, 32, "ATTR_NAME_MANUFACTURING_1_WWID"};
constexpr ManufacturingField kOem1Texts[] = {
    {33, 96, "ATTR_NAME_MANUFACTURING_1_CARD_NAME"},
    {129, 8, "ATTR_NAME_MANUFACTURING_1_MANUFACTURER"},
    {137, 12, "ATTR_NAME_MANUFACTURING_1_SERIAL_NUMBER"},
    {149, 12, "ATTR_NAME_MANUFACTURING_1_PART_NUMBER"},
    {161, 12, "ATTR_NAME_MANUFACTURING_1_MODEL"},
    {173, 12, "ATTR_NAME_MANUFACTURING_1_CARD_SKU"},
};
constexpr ManufacturingField kOem1DataWidth = {217, 2, "ATTR_NAME_MANUFACTURING_1_DATA_WIDTH"};

constexpr std::uint8_t kDefaultFormat = 0;
constexpr std::uint8_t kOem1Format = 1;

// Takes the full width, so the field needs no terminator and any zero bytes stay in the text.
std::string FieldBytes(const std::uint8_t* record, const ManufacturingField& f) {
    return std::string(reinterpret_cast<const char*>(record + f.at), f.width);
}

// Without trailing blanks, tabs, line feeds, vertical tabs, form feeds and carriage returns; zero
// bytes are kept.
std::string WithoutTrailingWhiteSpace(std::string text) {
    // "AB \n" has its last other character at 1 and is cut from 2 on, leaving "AB". A text of
    // blanks only finds none and becomes empty. A zero byte is not white space here, so blanks in
    // front of a final zero byte stay.
    const std::size_t end = text.find_last_not_of(" \t\n\v\f\r");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

void PublishManufacturingText(Core::OperationReturn& result, const char* name,
                              const std::string& text) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        result, Core::Attribute(name, Core::AttributeValue(text)), false);
}

class ManufacturingDataFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) return answer;
        // The family comes first, so an unlisted one is refused as not supported whether or not an
        // activation is running.
        if (ControllerDiagnostics::RefuseOtherFamilies(
                *device,
                {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN},
                ATTR_VALUE_UNAVAILABLE_REASON_FEATURE_NOT_SUPPORTED, answer))
            return answer;
        return FilterOFAStatus(0).Apply(device);
    }
};

}  // namespace

ReadArrayControllerManufacturingData::ReadArrayControllerManufacturingData()
    : Core::DeviceOperation(0) {}
ReadArrayControllerManufacturingData::~ReadArrayControllerManufacturingData() = default;

Common::shared_ptr<Core::Filter> ReadArrayControllerManufacturingData::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ManufacturingDataFilter());
}

Core::OperationReturn ReadArrayControllerManufacturingData::visit(
    Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // Has no initial value: each branch below either sets it or returns.
    std::uint8_t format;
    if (controller.AttributeEquals(ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT,
                                   ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_DEFAULT)) {
        format = kDefaultFormat;
    } else if (controller.AttributeEquals(ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT,
                                          ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_OEM1)) {
        format = kOem1Format;
    } else {
        // No layout known: asking for one the firmware has no code for would read nothing usable.
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }

    GetManufacturingData command(format);
    ExecuteAndReport(command, &controller, result);
    if (!result.IsSuccess()) return result;
    // Zeroed first, so if the command's buffer is shorter than the record, the fields past its end
    // read as zero bytes and not as stray memory.
    std::uint8_t record[kManufacturingRecordSize] = {};
    std::copy_n(command.GetBytes(),
                std::min<std::uint64_t>(command.GetBufferSize(), kManufacturingRecordSize), record);

    if (format == kDefaultFormat) {
        PublishManufacturingText(result, kDefaultSerial.name, FieldBytes(record, kDefaultSerial));
        // The id is binary in this layout, so its 8 bytes are turned into hexadecimal text.
        PublishManufacturingText(
            result, kDefaultWwid.name,
            ControllerDiagnostics::UpperHex(record + kDefaultWwid.at, kDefaultWwid.width));
        for (const ManufacturingField& f : kDefaultTexts)
            PublishManufacturingText(result, f.name, FieldBytes(record, f));
        // One byte written as a decimal number: 1Fh is published as "31".
        PublishManufacturingText(result, kDefaultBoardRevision.name,
                                 std::to_string(record[kDefaultBoardRevision.at]));
        PublishManufacturingText(result, kDefaultPartNumber.name,
                                 FieldBytes(record, kDefaultPartNumber));
        return result;
    }

    // Byte 0 is a version only in the OEM1 layout; in the default layout it is the first byte of
    // the world-wide id. It may be read as a version only after the default branch has returned.
    const std::uint8_t version = record[0];
    if (version > 1) return result;
    // Unlike the default layout, the id is stored as text here, 32 bytes from offset 1.
    PublishManufacturingText(result, kOem1Wwid.name,
                             Common::StripLeadingZeros(FieldBytes(record, kOem1Wwid)));
    // A field holding nothing but white space becomes empty here and is therefore not published.
    for (const ManufacturingField& f : kOem1Texts)
        PublishManufacturingText(result, f.name, WithoutTrailingWhiteSpace(FieldBytes(record, f)));
    // Only version 0 publishes the data width; version 1 ends with the texts. The two bytes are
    // little-endian, so 40h 01h gives 140h, or 320.
    if (version == 0)
        result.SetAttribute(kOem1DataWidth.name,
                            Core::AttributeValue(static_cast<std::uint16_t>(Common::GetLe16(
                                {record, kManufacturingRecordSize}, kOem1DataWidth.at))));
    return result;
}

}  // namespace Operations
