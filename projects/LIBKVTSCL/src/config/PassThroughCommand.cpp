// The SCSI pass-through command:
//   <target> passthrough type=<type> [cdb=<bytes>] [length=<n>] [file=<path>] [forced]
// sends one raw SCSI command to each controller, physical drive or SEP target through the
// device's own OPERATION_READ_SCSI_COMMAND and shows the data read (dumped, and written to file
// when one is named) or, when the command fails, the sense data with the status and sense key.
//
// type: read, notransfer and write take cdb= (6, 10, 12 or 16 comma-separated hexadecimal bytes)
// and length= (1 to 4096 bytes, 256 when absent); inquiry, reportluns, readcapacity16, read16 and
// write16 bring their own CDB (read16 and write16 also 512 bytes). Blanks are removed from every
// value, file included.
//
// Sending data to a device overwrites what it holds: a data-out command asks first unless forced
// is given, and a CDB field that is not one or two hexadecimal digits is refused rather than read
// as some other byte. An output file is written only as a regular file reached without a symbolic
// link (a new one 0600). Errors are reported as they are found; after one, the next target is not
// visited unless forced, and a target is sent its command only when neither the parameters nor
// that target gave an error.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "COMMON/src/RegularFile.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/TextConversions.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/config/MaintenanceKeys.h"
#include "LIBKVTSCL/src/config/PassThroughCommand.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/show/ShowKeys.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/maintenance/HexPairs.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace {

constexpr char kReadScsiOperation[] = "OPERATION_READ_SCSI_COMMAND";
constexpr char kDataIn[] = "ATTR_VALUE_SCSI_DATA_DIRECTION_IN";
constexpr char kDataOut[] = "ATTR_VALUE_SCSI_DATA_DIRECTION_OUT";
constexpr char kNoData[] = "ATTR_VALUE_SCSI_DATA_DIRECTION_NONE";
constexpr std::uint32_t kDefaultBufferLength = 256;
constexpr std::uint32_t kMaxBufferLength = 4096;
constexpr std::uint32_t kSenseLength = 128;
// An input file is read whole before its first bytes are taken; larger ones are refused.
constexpr std::uint64_t kMaxInputFileBytes = 64ull * 1024 * 1024;

// A type word: its data direction and, for the canned commands, the CDB (and buffer length) it
// brings.
struct PassThroughType {
    const char* word;
    const char* direction;
    const char* cdb;
    const char* length;
};

constexpr PassThroughType kPassThroughTypes[] = {
    {"read", kDataIn, nullptr, nullptr},
    {"notransfer", kNoData, nullptr, nullptr},
    {"write", kDataOut, nullptr, nullptr},
    {"inquiry", kDataIn, "0x12,0x00,0x00,0x00, 0x96,0x00", nullptr},
    {"reportluns", kDataIn, "0xa0,0x00,0x00,0x00, 0x00,0x00,0x00,0x00, 0x00,0x96,0x00,0x00",
     nullptr},
    {"readcapacity16", kDataIn,
     "0x9e,0x10,0x00,0x00, 0x00,0x00,0x00,0x00, 0x00,0x00,0x00,0x96, 0x00,0x00,0x00,0x00", nullptr},
    {"read16", kDataIn,
     "0x88,0x00,0x00,0x00, 0x00,0x00,0x00,0x00, 0x00,0x00,0x00,0x00, 0x00,0x01,0x00,0x00", "512"},
    {"write16", kDataOut,
     "0x8A,0x00,0x00,0x00, 0x00,0x00,0x00,0x00, 0x00,0x00,0x00,0x00, 0x00,0x01,0x00,0x00", "512"},
};

struct CodeName {
    std::uint8_t code;
    const char* key;
};

constexpr CodeName kScsiStatusNames[] = {
    {0x00, KVTSCL_PRIVATE::STR_CLI_SCSI_STATUS_SUCCESS},
    {0x02, KVTSCL_PRIVATE::STR_CLI_SCSI_STATUS_CHECK_CONDITION},
    {0x04, KVTSCL_PRIVATE::STR_CLI_SCSI_STATUS_CONDITION_MET},
    {0x08, KVTSCL_PRIVATE::STR_CLI_SCSI_STATUS_BUSY},
    {0x10, KVTSCL_PRIVATE::STR_CLI_SCSI_STATUS_INTERMEDIATE},
    {0x14, KVTSCL_PRIVATE::STR_CLI_SCSI_STATUS_INTERMEDIATE_CONDITION_MET},
    {0x18, KVTSCL_PRIVATE::STR_CLI_SCSI_STATUS_RESERVATION_CONFLICT},
    {0x22, KVTSCL_PRIVATE::STR_CLI_SCSI_STATUS_COMMAND_TERMINATED},
    {0x28, KVTSCL_PRIVATE::STR_CLI_SCSI_STATUS_TASK_SET_FULL},
    {0x30, KVTSCL_PRIVATE::STR_CLI_SCSI_STATUS_ACA_ACTIVE},
    {0x40, KVTSCL_PRIVATE::STR_CLI_SCSI_STATUS_TASK_ABORTED},
};

constexpr CodeName kSenseKeyNames[] = {
    {0, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_NO_SENSE},
    {1, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_RECOVERED_ERROR},
    {2, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_NOT_READY},
    {3, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_MEDIUM_ERROR},
    {4, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_HARDWARE_ERROR},
    {5, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_ILLEGAL_REQUEST},
    {6, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_UNIT_ATTENTION},
    {7, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_DATA_PROTECT},
    {8, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_BLANK_CHECK},
    {9, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_VENDOR_SPECIFIC},
    {10, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_COPY_ABORTED},
    {11, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_ABORTED_COMMAND},
    {13, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_VOLUME_OVERFLOW},
    {14, KVTSCL_PRIVATE::STR_CLI_SENSE_KEY_MISCOMPARE},
};

template <std::size_t N>
std::string NameOfCode(const CodeName (&names)[N], std::uint8_t code, const char* unknownKey) {
    for (const CodeName& name : names)
        if (name.code == code) return KVTSCL_PRIVATE::LookupText(name.key);
    return KVTSCL_PRIVATE::LookupText(unknownKey);
}

std::string WithoutBlanks(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != ' ') out += c;
    return out;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "Error in passthrough command." followed by the detail, as one error of code 1.
void ReportPassThroughError(const CLIPrinter& printer, const char* detailKey) {
    printer.PrintError(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_PASSTHROUGH_ERROR) +
                           KVTSCL_PRIVATE::LookupText(detailKey),
                       std::string(), 1);
}

void ReportPlainError(const CLIPrinter& printer, const std::string& message) {
    printer.PrintError(message, std::string(), 1);
}

// The file name in double quote characters, for the input and output file errors.
std::string QuotedFileError(const char* key, const std::string& file) {
    return KVTSCL_PRIVATE::FormatString(key, {"\"" + file + "\""});
}

// Up to buffer.size() bytes of the regular file at path into buffer (a shorter file leaves the
// rest zero); false when it cannot be read.
bool ReadInputFile(const std::string& path, std::vector<std::uint8_t>& buffer) {
    const Common::RegularFileRead read = Common::ReadRegularFile(path, kMaxInputFileBytes);
    if (read.outcome == Common::FileReadOutcome::Empty) return true;
    if (read.outcome != Common::FileReadOutcome::Read) return false;
    const std::size_t count = std::min(read.bytes.size(), buffer.size());
    std::copy(read.bytes.begin(), read.bytes.begin() + static_cast<std::ptrdiff_t>(count),
              buffer.begin());
    return true;
}

// The bytes the operation answered in attribute over the start of buffer, as many as both hold.
void Answered(const Core::OperationReturn& result, const char* attribute,
              std::vector<std::uint8_t>& buffer) {
    const std::vector<std::uint8_t> bytes =
        Operations::BytesOfHexPairs(result.GetAttributeString(attribute));
    std::copy(bytes.begin(),
              bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), buffer.size())),
              buffer.begin());
}

// The parameters as prepared once for every target.
struct PassThroughRequest {
    bool forced = false;
    std::string direction = kNoData;
    std::vector<std::uint8_t> cdb;
    std::uint32_t length = kDefaultBufferLength;
    std::string file;
};

}  // namespace

namespace KVTSCL_PRIVATE {

std::string ScsiStatusName(std::uint8_t status) {
    return NameOfCode(kScsiStatusNames, status, STR_CLI_SCSI_STATUS_UNKNOWN);
}

std::string SenseKeyName(std::uint8_t key) {
    return NameOfCode(kSenseKeyNames, key, STR_CLI_SENSE_KEY_UNKNOWN);
}

void PrintHexDump(std::uint32_t length, const std::uint8_t* bytes, const CLIPrinter& printer) {
    printer.PrintLine(std::string());
    char cell[16];
    for (std::uint32_t row = 0; row < length; row += 16) {
        std::string line;
        std::snprintf(cell, sizeof cell, "\n%06x  ", row);
        line += cell;
        for (std::uint32_t i = row; i < row + 16; ++i) {
            if (i < length) {
                std::snprintf(cell, sizeof cell, "%02x ", bytes[i]);
                line += cell;
            } else {
                line += "   ";
            }
        }
        line += "   ";
        for (std::uint32_t i = row; i < row + 16 && i < length; ++i) {
            const std::uint8_t byte = bytes[i];
            line += byte >= 0x20 && byte <= 0x7F ? static_cast<char>(byte) : '.';
            line += ' ';
        }
        printer.Print(line);
    }
    printer.PrintLine("\n\n");
}

bool ParseCdbField(const std::string& field, std::uint8_t& byte) {
    std::string digits = field;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    if (digits.empty() || digits.size() > 2) return false;
    for (const char c : digits)
        if (!IsHexDigit(c)) return false;
    byte = Common::ParseHexUInt8(digits);
    return true;
}

namespace {

// The type, CDB and length as the request; every error is reported, false after any.
bool CheckPassThroughRequest(const CLIPrinter& printer, const std::string& type, std::string cdb,
                             std::string length, PassThroughRequest& request) {
    bool failed = false;
    const PassThroughType* chosen = nullptr;
    for (const PassThroughType& candidate : kPassThroughTypes)
        if (type == candidate.word) chosen = &candidate;
    if (chosen != nullptr) {
        request.direction = chosen->direction;
        if (chosen->cdb != nullptr) cdb = WithoutBlanks(chosen->cdb);
        if (chosen->length != nullptr) length = chosen->length;
    } else {
        ReportPassThroughError(printer, STR_CLI_PASSTHROUGH_INVALID_TYPE);
        failed = true;
    }
    const Common::vector<std::string> fields = KVTCOMMON::SplitString(cdb, ",");
    bool cdbValid =
        fields.Size() == 6 || fields.Size() == 10 || fields.Size() == 12 || fields.Size() == 16;
    for (std::size_t i = 0; cdbValid && i < fields.Size(); ++i) {
        std::uint8_t byte = 0;
        cdbValid = ParseCdbField(fields[i], byte);
        request.cdb.push_back(byte);
    }
    if (!cdbValid) {
        ReportPassThroughError(printer, STR_CLI_PASSTHROUGH_INVALID_CDB);
        failed = true;
    }
    if (!length.empty()) {
        const std::int64_t value = Common::ParseInt64Value(length);
        if (value < 1 || value > kMaxBufferLength) {
            ReportPassThroughError(printer, STR_CLI_PASSTHROUGH_INVALID_LENGTH);
            failed = true;
        } else {
            request.length = static_cast<std::uint32_t>(value);
        }
    }
    return !failed;
}

// Shows the target as the command's heading; false after the error when it is no controller,
// physical drive or SEP, or offers no pass-through.
bool ShowPassThroughTarget(const CLIPrinter& printer, CShowOp& show,
                           const Core::DevicePtr& device) {
    if (IsDeviceType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        show.ShowController(device);
    } else if (IsDeviceType(device, "ATTR_VALUE_TYPE_SEP")) {
        show.ShowSEPOrExpander(device);
    } else if (IsDeviceType(device, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) {
        show.ShowPhysicalDrive(device, false, true);
    } else {
        ReportPlainError(printer, LookupText(STR_CLI_PASSTHROUGH_INVALID_TARGET));
        return false;
    }
    if (device->HasOperation(kReadScsiOperation)) return true;
    ReportPlainError(printer, LookupText(STR_CLI_OPERATION_NOT_APPLICABLE));
    return false;
}

// The buffers live for one target's command only.
struct PassThroughBuffers {
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> sense;
};

// The data a data-out command sends, read from its input file; false after the error.
bool ReadDataOut(const CLIPrinter& printer, const PassThroughRequest& request,
                 PassThroughBuffers& buffers) {
    if (request.direction != kDataOut) return true;
    if (request.file.empty()) {
        ReportPlainError(printer, LookupText(STR_CLI_PASSTHROUGH_NO_INPUT_FILE));
        return false;
    }
    if (ReadInputFile(request.file, buffers.data)) return true;
    ReportPlainError(printer,
                     QuotedFileError(STR_CLI_PASSTHROUGH_INPUT_FILE_UNREADABLE, request.file));
    return false;
}

// The device's own pass-through in its text form; data out changes what the device holds, so it
// runs in the perform frame under the controller's lock. The answered data and sense bytes go
// over the buffers; nothing when the device makes no operation.
std::optional<Core::OperationReturn> SendPassThrough(const Core::DevicePtr& device,
                                                     const PassThroughRequest& request,
                                                     PassThroughBuffers& buffers) {
    const Common::shared_ptr<Core::DeviceOperation> operation =
        device->NewOperation(kReadScsiOperation);
    if (!operation) return std::nullopt;
    const auto set = [&operation](const char* name, const std::string& value) {
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                Core::AttributeValue(value));
    };
    set("ATTR_NAME_SCSI_CDB", Operations::HexPairsOf(request.cdb));
    set("ATTR_NAME_SCSI_DATA_DIRECTION", request.direction);
    set("ATTR_NAME_SCSI_TRANSFER_LENGTH", std::to_string(request.length));
    const bool dataOut = request.direction == kDataOut;
    if (dataOut) set("ATTR_NAME_SCSI_DATA", Operations::HexPairsOf(buffers.data));
    const Core::OperationReturn result =
        dataOut ? PerformChosenOperation(device, operation) : device->PerformOperation(operation);
    operation->ClearAttributes();
    Answered(result, "ATTR_NAME_SCSI_DATA", buffers.data);
    Answered(result, "ATTR_NAME_SCSI_SENSE_DATA", buffers.sense);
    return result;
}

// The data read (dumped, and written to the output file when one is named), or the sense data
// with the status and sense key of a command that failed; false after an error.
bool ReportPassThrough(const CLIPrinter& printer, const PassThroughRequest& request,
                       const Core::OperationReturn& result, const PassThroughBuffers& buffers) {
    if (result.IsSuccess()) {
        if (request.direction != kDataIn) return true;
        bool written = true;
        if (!request.file.empty()) {
            Common::OutputStreamToFile out(request.file, false);
            if (out.IsOpen()) {
                out.Write(reinterpret_cast<const char*>(buffers.data.data()), buffers.data.size());
            } else {
                ReportPlainError(
                    printer,
                    QuotedFileError(STR_CLI_PASSTHROUGH_OUTPUT_FILE_UNWRITABLE, request.file));
                written = false;
            }
        }
        PrintHexDump(request.length, buffers.data.data(), printer);
        return written;
    }
    const std::vector<std::uint8_t>& sense = buffers.sense;
    printer.Print(LookupText(STR_CLI_PASSTHROUGH_SENSE_BUFFER));
    PrintHexDump(kSenseLength, sense.data(), printer);
    const std::string status = result.GetAttributeString("ATTR_NAME_SCSI_STATUS");
    ReportPlainError(printer,
                     FormatString(STR_CLI_PASSTHROUGH_COMMAND_FAILED,
                                  {status, ScsiStatusName(Common::StringToUInt8(status)),
                                   std::to_string(sense[2] & 0x0F),
                                   SenseKeyName(static_cast<std::uint8_t>(sense[2] & 0x0F)),
                                   std::to_string(sense[12]), std::to_string(sense[13])}));
    return false;
}

}  // namespace
}  // namespace KVTSCL_PRIVATE

std::uint8_t StorageCLI::HandlePassthrough() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    ParameterList& parameters = context.parameters;
    PassThroughRequest request;
    request.forced = TakeFlag(parameters, "forced");
    const std::string type = WithoutBlanks(TakeParameter(parameters, "type", std::string()));
    const std::string length = WithoutBlanks(TakeParameter(parameters, "length", std::string()));
    const std::string cdb = WithoutBlanks(TakeParameter(parameters, "cdb", std::string()));
    request.file = WithoutBlanks(TakeParameter(parameters, "file", std::string()));
    if (context.ReportUnknownParameter()) return 1;

    // A parameter error marks the command failed; with forced every target is still shown.
    const bool preparationFailed = !CheckPassThroughRequest(printer_, type, cdb, length, request);
    bool failed = preparationFailed;
    // Data out overwrites what the device holds: asked once, before any target.
    if (!failed && request.direction == kDataOut && !request.file.empty()) {
        bool declined = false;
        context.ConfirmUnlessForced(declined, request.forced,
                                    LookupText(STR_CLI_PASSTHROUGH_DATA_OUT_QUESTION));
        if (declined) return 0;
    }

    CShowOp show(printer_);
    for (std::size_t index = 0; index < context.targets.Size(); ++index) {
        if (failed && !request.forced) return 1;
        const Core::DevicePtr device = context.targets[index].first;
        if (!ShowPassThroughTarget(printer_, show, device)) {
            failed = true;
            continue;
        }
        PassThroughBuffers buffers{std::vector<std::uint8_t>(request.length, 0),
                                   std::vector<std::uint8_t>(kSenseLength, 0)};
        const bool targetFailed = !ReadDataOut(printer_, request, buffers);
        failed = failed || targetFailed;
        if (preparationFailed || targetFailed) continue;
        const std::optional<Core::OperationReturn> result =
            SendPassThrough(device, request, buffers);
        if (result && !ReportPassThrough(printer_, request, *result, buffers)) failed = true;
    }
    return failed ? 1 : 0;
}
