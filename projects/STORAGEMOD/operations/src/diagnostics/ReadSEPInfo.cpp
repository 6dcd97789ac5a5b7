/*
 * Looks up a SEP's model, sends the reads that model answers and publishes what they return as
 * attributes on the SEP. The filter and visit share one model lookup, so they agree on which
 * devices qualify. An expander card takes a single command whose failure reaches the result. The
 * other roles go through ReadSubComponent, which fetches a 256-byte image and hands it to
 * WalkImage once or twice. WalkImage handles the small items itself and passes the large ones to
 * PublishLargeItem, which builds attribute names from the caller's prefix.
 */
#include "STORAGEMOD/operations/src/diagnostics/ReadSEPInfo.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/EnclosureCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "STORAGEMOD/schema/src/drive/DriveIdentityHelpers.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

using namespace MaintenanceReadKeys;

namespace {

// Selects the branch in visit: ExpanderCard reads only the ASIC revision, ModuleAndBackplane reads
// both NVRAM images, and BackplaneOnly skips the I/O module image.
enum class SepRole { ExpanderCard, ModuleAndBackplane, BackplaneOnly };

// The model is kept without trailing blanks, because FindSepModel strips them before an exact
// comparison.
struct SepModel {
    std::string_view model;
    SepRole role;
};

// The models whose SEP carries the records, with what each carries; the filter and the read share
// it.
constexpr SepModel kSepModels[] = {
    {"ZK EXPANDER SEP", SepRole::ExpanderCard},    {"ZK BACKPLANE", SepRole::ModuleAndBackplane},
    {"ZK D2600 SAS", SepRole::ModuleAndBackplane}, {"ZK D2700 SAS", SepRole::ModuleAndBackplane},
    {"ZK D3600 SAS", SepRole::ModuleAndBackplane}, {"ZK D3700 SAS", SepRole::ModuleAndBackplane},
    {"ZK D6000 SAS", SepRole::ModuleAndBackplane}, {"ZK SB40 BLADE", SepRole::ModuleAndBackplane},
    {"ZK 12G EXP CARD", SepRole::BackplaneOnly},
};

constexpr std::uint8_t kIoModuleBuffer = 0x20;
constexpr std::uint8_t kBackplaneBuffer = 0x01;
constexpr std::uint8_t kAsicDescriptor = 0x11;

// The answer points into the static table, so it outlives the call; null means an unlisted model.
// "ZK D2600 SAS" followed by four blanks matches its row, while a name that merely begins with
// those words does not.
const SepModel* FindSepModel(const Common::shared_ptr<Core::Device>& sep) {
    std::string model = EnclosureModelName(sep);
    // The inquiry text comes padded with blanks to 16 characters.
    while (!model.empty() && model.back() == ' ') model.pop_back();
    for (const SepModel& row : kSepModels)
        if (row.model == model) return &row;
    return nullptr;
}

class ReadSEPInfoFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        // The null test must stay first, since the two tests after it use the device. An answer
        // that leaves here without a reason means the model has a row.
        if (!device || !device->HasAttribute(ATTR_NAME_PRODUCT_ID) || !FindSepModel(device))
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
};

// Text of at most `size` bytes, ending at the first 0 byte.
std::string ItemText(std::span<const std::uint8_t> data) {
    std::string text;
    for (const std::uint8_t byte : data) {
        if (byte == 0) break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

// Blank-only text has no first character to keep and gives an empty string. Otherwise the length
// is last - first + 1: in "  AB " the ends are 2 and 3, so two characters remain.
std::string Trimmed(const std::string& text) {
    constexpr const char* kBlanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Two digits and the terminating zero that snprintf writes.
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

// The layout is 32 bytes: service at 0, POST at 1, a 32-bit runtime at 2, a six-byte failure code
// at 6 and 20 bytes of description at 12.
void PublishLogRecord(std::span<const std::uint8_t> data, const std::string& prefix,
                      Core::AttributeSource& sep) {
    // A record shorter than its fixed layout reads as if padded with zeros.
    std::uint8_t record[32] = {};
    std::copy_n(data.begin(), std::min<std::size_t>(data.size(), sizeof record), record);
    char runtime[9];
    // The runtime is little-endian, so bytes 78 56 34 12 print as "12345678". The failure code
    // further down is printed in stored byte order instead.
    std::snprintf(runtime, sizeof runtime, "%08X",
                  Common::GetLe32(std::span<const std::uint8_t>(record), 2));
    sep.SetAttribute(prefix + "_LOG_SERVICE_INFORMATION", Core::AttributeValue(Hex({record, 1})));
    sep.SetAttribute(prefix + "_LOG_POST_INFORMATION", Core::AttributeValue(Hex({record + 1, 1})));
    sep.SetAttribute(prefix + "_LOG_RUNTIME_INFORMATION",
                     Core::AttributeValue(std::string(runtime)));
    sep.SetAttribute(prefix + "_LOG_DIAGNOSTIC_FAILURE_CODE",
                     Core::AttributeValue(Hex({record + 6, 6})));
    sep.SetAttribute(prefix + "_LOG_DIAGNOSTIC_FAILURE_DESCRIPTION",
                     Core::AttributeValue(ItemText({record + 12, 20})));
}

// Large item 0Dh: sub-records of a tag byte, a 16-bit length and data; tag 3Dh is the board serial.
void PublishBoardSerial(std::span<const std::uint8_t> data, const std::string& prefix,
                        Core::AttributeSource& sep) {
    std::size_t at = 0;
    while (at + 3 <= data.size()) {
        // The top two bits are masked off, so tag bytes 3Dh, 7Dh and FDh all count as the board
        // serial.
        const std::uint8_t tag = data[at] & 0x3F;
        const std::size_t length = Common::GetLe16(data, at + 1);
        // A sub-record that claims more data than is left ends the loop; a serial published before
        // it stays.
        if (at + 3 + length > data.size()) return;
        if (tag == 0x3D)
            sep.SetAttribute(prefix + "_BOARD_SERIAL_NUMBER",
                             Core::AttributeValue(ItemText(data.subspan(at + 3, length))));
        at += 3 + length;
    }
}

// The name is the tag without its top bit, so tag byte 90h arrives here as 10h. The serial number
// keeps its blanks, while the part number, SKU and spare part number are trimmed. Unknown names
// are ignored, which lets the walk continue past them.
void PublishLargeItem(std::uint8_t name, std::span<const std::uint8_t> data,
                      const std::string& prefix, Core::AttributeSource& sep) {
    switch (name) {
        case 0x04:
            return PublishLogRecord(data, prefix, sep);
        case 0x0D:
            return PublishBoardSerial(data, prefix, sep);
        case 0x0E:
            return sep.SetAttribute(prefix + "_SERIAL_NUMBER",
                                    Core::AttributeValue(ItemText(data)));
        case 0x0F:
            return sep.SetAttribute(prefix + "_PART_NUMBER",
                                    Core::AttributeValue(Trimmed(ItemText(data))));
        case 0x10:
            return sep.SetAttribute(prefix + "_SYSTEM_SKU",
                                    Core::AttributeValue(Trimmed(ItemText(data))));
        case 0x11:
            return sep.SetAttribute(prefix + "_SPARE_PART_NUMBER",
                                    Core::AttributeValue(Trimmed(ItemText(data))));
        default:
            return;
    }
}

void ReadSubComponent(Schema::SEP& sep, std::uint8_t buffer, const char* prefix) {
    // Zero-filled, so bytes the device did not supply are stepped over by WalkImage as padding.
    std::uint8_t image[ReadSEPInfo::kImageSize] = {};
    ReadSEPSubComponentNVRAM read(buffer, image, sizeof image);
    read.SetBypassCache(true);
    if (!read.Execute(sep)) return;
    // The pointer found by the first walk starts the second, and the second walk's own pointer is
    // dropped. That caps the work at two walks even if the pointers in an image form a loop.
    const std::uint32_t second = ReadSEPInfo::WalkImage(image, 0, prefix, sep);
    if (second < ReadSEPInfo::kImageSize) ReadSEPInfo::WalkImage(image, second, prefix, sep);
}

}  // namespace

ReadSEPInfo::ReadSEPInfo() : Core::DeviceOperation(7) {}
ReadSEPInfo::~ReadSEPInfo() = default;

Common::shared_ptr<Core::Filter> ReadSEPInfo::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadSEPInfoFilter());
}

std::uint32_t ReadSEPInfo::WalkImage(std::span<const std::uint8_t> image, std::size_t start,
                                     const std::string& prefix, Core::AttributeSource& sep) {
    // Nothing is read past the image's 256 bytes, whatever a device sent beyond them.
    image = image.first(std::min(image.size(), kImageSize));
    // The image size doubles as "no pointer", since no walk can start at that position. A later
    // pointer item replaces an earlier one.
    std::uint32_t pointer = kImageSize;
    std::size_t at = start;
    while (at < image.size()) {
        const std::uint8_t tag = image[at];
        // Zero bytes are padding of one byte each and carry no length.
        if (tag == 0) {
            ++at;
            continue;
        }
        // A clear top bit marks a small item: bits 3 to 6 hold the name and bits 0 to 2 the
        // length. Tag 22h is name 4 with two data bytes, so 22 80 00 sets the pointer to 128 and
        // the walk moves on by three.
        if ((tag & 0x80) == 0) {
            const std::uint8_t name = (tag >> 3) & 0x0F;
            const std::size_t length = tag & 0x07;
            // Name 0Fh is the end item; whatever follows it is reached only through a pointer.
            if (name == 0x0F) break;
            // An item that runs past the image ends the walk.
            if (at + 1 + length > image.size()) break;
            const auto data = image.subspan(at + 1, length);
            if (name == 4 && length >= 2) {
                pointer = Common::GetLe16(data, 0);
                if (length > 2) pointer |= std::uint32_t{Common::GetLe16(data, 2)} << 16;
            }
            at += 1 + length;
            continue;
        }
        // A large item needs its tag and 16-bit length before either is used. With a length of 20
        // at position 10, the data starts at 13 and the next item at 33.
        if (at + 3 > image.size()) break;
        const std::size_t length = Common::GetLe16(image, at + 1);
        if (at + 3 + length > image.size()) break;
        PublishLargeItem(tag & 0x7F, image.subspan(at + 3, length), prefix, sep);
        at += 3 + length;
    }
    return pointer;
}

Core::OperationReturn ReadSEPInfo::visit(Schema::SEP& sep) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const SepModel* model = FindSepModel(sep.GetSelf());
    // An unlisted model sends no command and still answers SUCCESS.
    if (!model) return result;
    if (model->role == SepRole::ExpanderCard) {
        std::uint8_t reply[24] = {};
        ReadExpanderAsicRevision read(reply);
        ExecuteAndReport(read, static_cast<SCSIDevice*>(&sep), result);
        if (!result.IsSuccess()) return result;
        // Byte 12 must name the ASIC descriptor before the revision is used; any other value turns
        // the result into a failure with its own reason.
        if (reply[12] == kAsicDescriptor) {
            // The read turned the 32-bit revision field at byte 20 into host order.
            const auto revision =
                static_cast<std::uint8_t>(Common::GetInteger(reply, 20, 4, std::endian::native));
            // The revision counts from the letter A: 0 gives "Rev A" and 2 gives "Rev C".
            sep.SetAttribute(
                ATTR_NAME_ASIC_REVISION,
                Core::AttributeValue(std::string("Rev ") + static_cast<char>('A' + revision)));
        } else {
            result.SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_FAILURE));
            result.SetAttribute(
                ATTR_NAME_OPERATION_FAILURE_REASON,
                Core::AttributeValue(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DESCRIPTOR_ID));
        }
        return result;
    }
    // The two reads are independent: a refused module image does not stop the backplane read, and
    // the prefixes keep their attributes apart.
    if (model->role == SepRole::ModuleAndBackplane)
        ReadSubComponent(sep, kIoModuleBuffer, ATTR_NAME_IO_MODULE);
    ReadSubComponent(sep, kBackplaneBuffer, ATTR_NAME_BACKPLANE_1);
    return result;
}

}  // namespace Operations
