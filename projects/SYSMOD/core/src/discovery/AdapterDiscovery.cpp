/*
 * Turns the storage ports that are present into device addresses and sorts them into four lists.
 * DiscoverStorageAdapters drives the work: for a port it fills a field record from the device
 * node, lets the predicate choose a type, presets fields by that type, and then lets driver
 * queries replace the presets. The node kind left at the end picks the list. The order matters,
 * because the predicate, the queries and the keeper work on the fields filled so far. The small
 * helpers turn raw numbers and texts into the fixed forms that the address fields use.
 */
#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "SYSMOD/core/src/routing/SisInterface.h"
#include "platform/src/DeviceIo.h"
#include "platform/src/DiskIoLayouts.h"
#include "platform/src/Files.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/Registry.h"
#include "platform/src/Services.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"

namespace Interface::SysMod::Discovery {

namespace {

namespace Layout = Platform::Layout;
using DeviceAddress::Fields;

// Placeholder service names of the maker's drivers (configuration of the build).
const char* const kCissServices[] = {"ZKTCISS", "ZKTCISS2", "ZKTCISS3",  "ZKTSAS",
                                     "ZKTSAS2", "ZKTSAS3",  "ZKTSWRAID", "ZKTSWR2",
                                     "ZKTSCSI", "ZKTRAID",  "ZKTRAID2",  "ZKTARRAY"};
// Service names in these lists must be upper case, because discovery converts the driver's service
// name to upper case before the exact lookup.
const char* const kPqiServices[] = {"QUORPQI", "QUORPQI2", "ZKTPQI"};
const char* const kNvmeServices[] = {"IANVME", "NVME", "STORNVME"};

// The cast through unsigned char is needed because toupper is undefined for negative char values.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Only the low 16 bits are printed, so the result has exactly four digits: 0x1F gives "001F".
std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

// Only the low 8 bits are printed, so the result has exactly two digits: 31 gives "1F" and 256
// gives "00".
std::string Hex2(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// An empty text fails, so an adapter whose PCI fields were not filled is not looked up in the
// driver table.
bool IsHexNumber(const std::string& text) {
    if (text.empty() || text.size() > 8) return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// A zero-terminated text of at most `width` bytes.
std::string FixedText(const std::uint8_t* p, std::size_t width) {
    // The width is tested before the byte is read, so a field filled to its last byte without a
    // terminator is still read within its bounds.
    std::size_t n = 0;
    while (n < width && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// The answer of a CSMI query, copied out of the context after the control header.
std::vector<std::uint8_t> Answer(const Command::CsmiIoctlContext& context, std::size_t bytes) {
    const std::uint8_t* from = context.buffer + Layout::kSrbIoControlSize;
    const std::size_t room = sizeof context.buffer - Layout::kSrbIoControlSize;
    // The vector has the requested size even when the context holds less, with the rest left zero.
    // Callers can therefore read at fixed offsets without checking the length again.
    std::vector<std::uint8_t> out(bytes, 0);
    std::memcpy(out.data(), from, bytes < room ? bytes : room);
    return out;
}

// A query counts as answered when the I/O control went through and the driver's return code is 0.
bool Answered(bool sent, const Command::CsmiIoctlContext& context) {
    // The return code is looked at only when the control was sent; otherwise the header in the
    // buffer is no answer.
    return sent && Layout::Load<Layout::SrbIoControl>(context.buffer, 0).returnCode ==
                       Layout::kCsmiReturnSuccess;
}

// Four 16-bit version parts at `at`: "a.b<middle>c.d".
std::string Version4(std::span<const std::uint8_t> bytes, std::size_t at, const char* middle) {
    // The parts are little-endian and two bytes apart. Values 1, 2, 3 and 4 with "-" as the middle
    // text give "1.2-3.4".
    const auto part = [&](std::size_t i) { return std::to_string(Common::GetLe16(bytes, at + i)); };
    return part(0) + "." + part(2) + middle + part(4) + "." + part(6);
}

// Reads the adapter's driver, state and configuration over CSMI (types 0, 3 and 5).
void ReadOverCsmi(Fields& f, EnStorageAdapterType type) {
    ScopedNode scoped(f, false);
    // One context serves all the queries below, so each answer is copied out by Answer before the
    // next query uses the buffer again.
    Command::CsmiIoctlContext context(type == kAdapterCiss);
    const NodeHandle& node = scoped.Get();

    if (Answered(Command::CsmiGetDriverInfo(context, node), context)) {
        const auto info = Answer(context, Layout::kCsmiDriverInfoAnswerSize);
        f[DeviceAddress::kDriverFile] = FixedText(&info[Layout::kCsmiDriverInfoName], 81);
        f[DeviceAddress::kDriverVersion] = Version4(info, 162, ".");
    }
    // Preset so that a status query without an answer leaves the adapter in a state other than
    // "OK", which ends the reading below.
    f[DeviceAddress::kNodeState] = "UNKNOWN";
    // This runs even when the driver gave no information. The version already in the field, from
    // the driver or from the device node, comes back unchanged unless the driver file's version
    // text names a pass.
    f[DeviceAddress::kDriverVersion] =
        GetDriverFileVersion(f[DeviceAddress::kDriverFile], f[DeviceAddress::kDriverVersion]);

    if (Answered(Command::CsmiGetControllerStatus(context, node), context)) {
        const auto status = Answer(context, Layout::kCsmiControllerStatusAnswerSize);
        const std::uint16_t failure = Common::GetLe16(status, Layout::kCsmiStatusFailureCode);
        switch (Common::GetLe32(status, Layout::kCsmiStatusStatus)) {
            case 1:
                f[DeviceAddress::kNodeState] = "OK";
                break;
            case 2:
                // The failure code is added only when it is set: code 0x12 gives "FAILED:0012",
                // code 0 gives plain "FAILED".
                f[DeviceAddress::kNodeState] = failure != 0 ? "FAILED:" + Hex4(failure) : "FAILED";
                break;
            case 3:
                f[DeviceAddress::kNodeState] = "OFFLINE";
                break;
            case 4:
                f[DeviceAddress::kNodeState] = "POWEROFF";
                break;
            default:
                f[DeviceAddress::kNodeState] = "UNKNOWN";
                break;
        }
    }
    // Only a controller that reports itself as working is asked for its configuration. In any
    // other state the serial number, PCI location and slot stay as they were.
    if (f[DeviceAddress::kNodeState] != "OK") return;

    // Type 0 uses the short configuration and returns before the full configuration query that
    // serves the other two types.
    if (type == kAdapterCiss) {
        if (!Answered(Command::CsmiGetShortControllerConfig(context, node), context)) return;
        const auto config = Answer(context, Layout::kCsmiShortControllerConfigLength);
        // For this one service the slot number from the controller replaces the text BuildSlotText
        // derived from the device node.
        if (f[DeviceAddress::kDriverService] == kThirdGenerationSasRaidService) {
            f[DeviceAddress::kSlot] =
                "S:" + std::to_string(Common::GetLe16(config, Layout::kCsmiConfigSlotNumber));
        }
        std::string serial = FixedText(&config[Layout::kCsmiConfigSerialNumber], 81);
        // Exactly ten zeros count as no serial number; any other text, including zeros of another
        // length, is kept.
        f[DeviceAddress::kSerialNumber] = serial == "0000000000" ? std::string() : serial;
        // The word at 24 tells whether the segment at 26 applies; when it is zero, segment 0 is
        // used.
        const std::uint16_t segment =
            Common::GetLe16(config, 24) != 0 ? Common::GetLe16(config, 26) : 0;
        // Four digits of segment and two each for the following bytes give ten characters, the
        // same shape GetPciLocation returns. Segment 0 with bytes 3, 0 and 1 gives "0000030001".
        f[DeviceAddress::kPciLocation] =
            Hex4(segment) + Hex2(config[20]) + Hex2(config[21]) + Hex2(config[22]);
        return;
    }
    if (!Answered(Command::CsmiGetControllerConfig(context, node), context)) return;
    const auto config = Answer(context, Layout::kCsmiControllerConfigAnswerSize);
    f[DeviceAddress::kSerialNumber] = FixedText(&config[Layout::kCsmiConfigSerialNumber], 81);
    f[DeviceAddress::kPciLocation] = Hex4(Common::GetLe16(config, Layout::kCsmiConfigPciSegment)) +
                                     Hex2(config[20]) + Hex2(config[21]) + Hex2(config[22]);
    // Only host bus adapters get firmware and ROM versions here; for the queue-interface
    // controllers these two fields are left alone.
    if (type == kAdapterCsmiHba) {
        f[DeviceAddress::kFirmwareVersion] =
            Version4(config, Layout::kCsmiConfigFirmwareMajor, "-");
        f[DeviceAddress::kRomVersion] = Version4(config, Layout::kCsmiConfigBiosMajor, "-");
    }
}

// Runs an adapter's queries on its fields, or takes what the keeper kept of them.
template <class Queries>
bool ReadAdapter(Fields& f, AdapterAnswerKeeper* keeper, Queries queries) {
    // Without a keeper the queries run directly on the caller's fields.
    if (keeper == nullptr) return queries(f);
    Fields after;
    bool result = false;
    if (keeper->Recall(f, after, result)) {
        f = after;
        return result;
    }
    // The copy must be taken before the queries change the fields, because the keeper finds an
    // answer by the fields as they were beforehand.
    const Fields before = f;
    result = queries(f);
    // A false result is handed over as well, so the keeper can also answer for an adapter whose
    // queries failed.
    keeper->Keep(before, f, result);
    return result;
}

}  // namespace

// The header's extern declarations give these constants external linkage; a const at namespace
// scope would otherwise be local to its source file. Both texts must match rows of the driver
// table, since they are compared with the same upper-case field.
const char kThirdGenerationCissService[] = "ZKTCISS3";
const char kThirdGenerationSasRaidService[] = "ZKTSAS3";

// With this base predicate every adapter takes the default branch of discovery: no CSMI or SIS
// query is sent, and the adapter ends in the list of other adapters.
bool StorageAdapterDiscoveryPredicate::Accept(const Fields&, EnStorageAdapterType& type) {
    type = kAdapterOther;
    return true;
}

bool DriverTablePredicate::Accept(const Fields& fields, EnStorageAdapterType& type) {
    type = kAdapterOther;
    // The PCI fields only gate the lookup; their values do not affect the type. The "00000000"
    // written for the ATAPI service passes this test, but that service has no table row and stays
    // type 9.
    if (IsHexNumber(fields[DeviceAddress::kPciSubsystemIds]) &&
        IsHexNumber(fields[DeviceAddress::kPciIds])) {
        const auto& table = DriverTable();
        const auto it = table.Find(fields[DeviceAddress::kDriverService]);
        if (it != table.end()) type = it->second;
    }
    return true;
}

// The reference stays valid for the rest of the run. Lookups are exact, so a caller must pass the
// service name in upper case.
const Common::map<std::string, EnStorageAdapterType>& DriverTable() {
    static const Common::map<std::string, EnStorageAdapterType> table = [] {
        Common::map<std::string, EnStorageAdapterType> t;
        for (const char* s : kCissServices) t.Insert(s, kAdapterCiss);
        t.Insert("DRAVHBA", kAdapterSis);
        t.Insert("LSI_SAS2", kAdapterCsmiHba);
        for (const char* s : kPqiServices) t.Insert(s, kAdapterPqi);
        for (const char* s : kNvmeServices) t.Insert(s, kAdapterNvme);
        return t;
    }();
    return table;
}

std::string GetDevNodeProperty(Platform::DevNode node, Platform::NodeProperty key) {
    std::string value;
    // On failure a fresh empty text is returned, whatever the call may have left in value.
    if (!Platform::Services::GetConfigManager().NodeText(node, key, value)) return std::string();
    return value;
}

// Converts one code point at a time. An unpaired surrogate discards everything converted so far,
// so the caller gets either the whole text or nothing.
std::string WideToUtf8(const char16_t* text, std::size_t maxChars) {
    if (!text) return std::string();
    std::string out;
    for (std::size_t i = 0; i < maxChars && text[i] != 0; ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The bound is tested before the next unit is read. A terminator after a high
            // surrogate also fails here, since 0 lies below 0xDC00.
            if (i + 1 >= maxChars || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return std::string();
            // Joins the two halves of a pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment then steps over the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::string();
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte carries the high bits and the next byte the low six: 0xE9 becomes 0xC3
            // 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Only joined surrogate pairs get here: 0x1F600 becomes 0xF0 0x9F 0x98 0x80.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string WideToUtf8(const char16_t* text) {
    // The largest possible count means that only a zero unit ends the text, so the text must be
    // terminated.
    return WideToUtf8(text, static_cast<std::size_t>(-1));
}

bool GetPciIds(const std::string& hardwareId, const std::string& service, Fields& fields) {
    unsigned vendor = 0, device = 0, subsystem = 0, subvendor = 0;
    // The width in %4x splits the eight SUBSYS digits into subsystem and subsystem vendor. The
    // vendor half is stored first: "PCI\VEN_1234&DEV_5678&SUBSYS_9ABCDEF0" gives "12345678" and
    // "DEF09ABC". Text after the eighth digit is ignored.
    if (std::sscanf(hardwareId.c_str(), "PCI\\VEN_%4x&DEV_%4x&SUBSYS_%4x%4x", &vendor, &device,
                    &subsystem, &subvendor) == 4) {
        fields[DeviceAddress::kPciIds] = Hex4(vendor) + Hex4(device);
        fields[DeviceAddress::kPciSubsystemIds] = Hex4(subvendor) + Hex4(subsystem);
        return true;
    }
    if (service == "ATAPI") {
        fields[DeviceAddress::kPciIds] = "00000000";
        fields[DeviceAddress::kPciSubsystemIds] = "00000000";
        return true;
    }
    return false;
}

// The text names no PCI segment, so "FFFF" stands in its place: "PCI bus 3, device 0, function 1"
// gives "FFFF030001". All three numbers must be found.
std::string GetPciLocation(const std::string& location) {
    int bus = 0, device = 0, function = 0;
    if (std::sscanf(location.c_str(), "PCI bus %d, device %d, function %d", &bus, &device,
                    &function) != 3) {
        return "FFFFFFFFFF";
    }
    return "FFFF" + Hex2(static_cast<unsigned>(bus)) + Hex2(static_cast<unsigned>(device)) +
           Hex2(static_cast<unsigned>(function));
}

void BuildSlotText(Platform::DevNode node, Fields& fields) {
    std::uint32_t number = 0;
    // A UI number of 0 is treated like a missing one.
    if (!Platform::Services::GetConfigManager().NodeUiNumber(node, number) || number == 0) {
        fields[DeviceAddress::kSlot] = "UNKNOWN";
        return;
    }
    if (ProbeAcpiTable()) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%05u", number);
        const std::string d = digits;
        // The format pads to five digits but does not cut, so a number above 99999 has more and
        // gets the unknown form. 12345 gives "C:0:0:1:2:3:45", and 203, padded to "00203", gives
        // "C:0:0:0:0:2:03".
        if (d.size() == 5) {
            fields[DeviceAddress::kSlot] = "C:0:0:" + d.substr(0, 1) + ":" + d.substr(1, 1) + ":" +
                                           d.substr(2, 1) + ":" + d.substr(3, 2);
        } else {
            fields[DeviceAddress::kSlot] = "C:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN";
        }
        return;
    }
    fields[DeviceAddress::kSlot] = "S:" + std::to_string(number);
}

bool ProbeAcpiTable() {
    static const char kKey[] = "HARDWARE\\ACPI\\DSDT\\ZL";
    Platform::Registry& registry = Platform::Services::GetRegistry();
    if (!registry.HardwareKeyExists(kKey)) return false;
    // The fixed limit ends the loop even if the registry reports some error for each index and
    // never says that there are no more items.
    for (std::uint32_t index = 0; index < 65535; ++index) {
        std::string name;
        const std::uint32_t error = registry.EnumHardwareSubKey(kKey, index, 260, name);
        if (error == Platform::kErrorNoMoreItems) break;
        if (error != Platform::kErrorSuccess) continue;
        // The length is tested first and the name is compared without regard to case, so "Cell0"
        // counts as well.
        if (name.size() >= 4 && Upper(name.substr(0, 4)) == "CELL") return true;
    }
    return false;
}

bool ProbeStorageProperty(const Fields& fields, std::uint32_t propertyId) {
    Platform::DeviceIo& io = Platform::Services::GetDeviceIo();
    const Platform::OpenResult opened =
        io.Open(fields[DeviceAddress::kNodePath], Platform::Access::Read);
    if (!opened.IsOpen()) return false;
    Layout::StoragePropertyQuery query{};
    query.propertyId = propertyId;
    // An existence query asks only whether the property is supported. The result of the control is
    // therefore the whole answer, and the bytes returned are ignored.
    query.queryType = Layout::kStoragePropertyExistsQuery;
    std::uint8_t answer[512] = {};
    std::uint32_t returned = 0, error = 0;
    const bool ok = io.IoControl(opened.handle, Platform::IoControl::kStorageQueryProperty, &query,
                                 sizeof query, answer, sizeof answer, returned, error);
    // This function opens its own handle and must close it on success and failure alike.
    io.Close(opened.handle);
    return ok;
}

// Each failure on the way, from a missing version resource to a missing string, returns the
// version unchanged, so callers can assign the result straight back.
std::string GetDriverFileVersion(const std::string& driverFile, const std::string& version) {
    Platform::Files& files = Platform::Services::GetFiles();
    Platform::FileVersionInfo info;
    if (!files.ReadVersionResource(files.DriverDirectory() + "\\" + driverFile, info) ||
        info.translations.empty()) {
        return version;
    }
    char key[16];
    // String tables are keyed by language and code page as eight hex digits; the pair 0x0409 and
    // 0x04B0 gives "040904B0". Only the first translation is tried.
    std::snprintf(key, sizeof key, "%04X%04X", info.translations[0].first,
                  info.translations[0].second);
    const auto table = info.strings.find(key);
    if (table == info.strings.end()) return version;
    const auto entry = table->second.find("FileVersion");
    if (entry == table->second.end()) return version;
    const std::string& text = entry->second;
    char word[101] = {};
    unsigned pass = 0;
    if (text.find("Pass") != std::string::npos) {
        std::sscanf(text.c_str(), "%100s Pass %u", word, &pass);
    } else if (text.find("pass") != std::string::npos) {
        std::sscanf(text.c_str(), "%100s pass %u", word, &pass);
    }
    if (pass == 0) return version;
    // At most three digits are appended: pass 1234 becomes " Pass 123".
    return version + " Pass " + std::to_string(pass).substr(0, 3);
}

unsigned DiscoverStorageAdapters(Common::list<std::string>& raid, Common::list<std::string>& csmi,
                                 Common::list<std::string>& nvme, Common::list<std::string>& other,
                                 StorageAdapterDiscoveryPredicate* predicate,
                                 AdapterAnswerKeeper* keeper) {
    DriverTable();
    // Declared at function level so that a pointer to it stays valid for the whole loop.
    StorageAdapterDiscoveryPredicate base;
    if (!predicate) predicate = &base;
    Platform::ConfigManager& cm = Platform::Services::GetConfigManager();
    unsigned count = 0;
    const std::vector<std::string> ports =
        cm.PresentInterfaces(Platform::InterfaceClass::StoragePort);
    if (keeper != nullptr) keeper->Present(ports);
    for (const std::string& path : ports) {
        std::string instanceId;
        cm.InterfaceInstanceId(path, instanceId);
        Fields f;
        Platform::DevNode node = Platform::kNoDevNode;
        if (!cm.LocateNode(instanceId, node)) continue;
        f[DeviceAddress::kControllerPath] =
            GetDevNodeProperty(node, Platform::NodeProperty::InstanceId);
        f[DeviceAddress::kNodePath] = path;
        const std::string hardwareId =
            GetDevNodeProperty(node, Platform::NodeProperty::HardwareIds);
        const std::string service = GetDevNodeProperty(node, Platform::NodeProperty::Service);
        f[DeviceAddress::kDriverService] = Upper(service);
        // A port with neither a PCI hardware id nor the ATAPI service is left out and not counted.
        if (!GetPciIds(hardwareId, f[DeviceAddress::kDriverService], f)) continue;
        EnStorageAdapterType type = kAdapterOther;
        // At this point the predicate sees the two paths, the service name and the PCI ids; slot,
        // version and kind are filled in afterwards.
        if (!predicate->Accept(f, type)) continue;

        f[DeviceAddress::kDriverSupport] = "NO";
        f[DeviceAddress::kSlot] = "UNKNOWN";
        BuildSlotText(node, f);
        const std::string driverVersion =
            GetDevNodeProperty(node, Platform::NodeProperty::DriverVersion);
        f[DeviceAddress::kDriverVersion] = driverVersion;
        // The kind set here decides the list at the end, and the node path and service already in
        // the record feed the queries below.
        switch (type) {
            case kAdapterCiss:
                f[DeviceAddress::kNodeKind] = "ARRAY_CONTROLLER";
                f[DeviceAddress::kProtocol] = "0";
                f[DeviceAddress::kTarget] = "CISS:0000000000000000";
                if (f[DeviceAddress::kDriverService] == kThirdGenerationCissService)
                    f[DeviceAddress::kDriverSupport] = "YES:ENABLED";
                break;
            case kAdapterSis:
                f[DeviceAddress::kNodeKind] = "ARRAY_CONTROLLER";
                f[DeviceAddress::kProtocol] = "2";
                f[DeviceAddress::kDriverFile] = "dravhba.sys";
                f[DeviceAddress::kDriverVersion] = driverVersion;
                break;
            case kAdapterPqi:
                f[DeviceAddress::kNodeKind] = "ARRAY_CONTROLLER";
                f[DeviceAddress::kProtocol] = "4";
                f[DeviceAddress::kTarget] = "CISS:0000000000000000";
                break;
            // No row of the driver table has this type, so only a caller's own predicate can
            // choose it. The adapter is not queried but still goes to the RAID list, with this
            // state.
            case kAdapterBadDriver:
                f[DeviceAddress::kNodeState] = "BAD_DRIVER";
                f[DeviceAddress::kNodeKind] = "ARRAY_CONTROLLER";
                f[DeviceAddress::kDriverFile] = f[DeviceAddress::kDriverService];
                f[DeviceAddress::kDriverVersion] = driverVersion;
                break;
            case kAdapterCsmiHba:
                f[DeviceAddress::kNodeKind] = "CSMI_HBA";
                break;
            case kAdapterNvme:
                f[DeviceAddress::kNodeKind] = "NVME_DEVICE";
                break;
            default:
                f[DeviceAddress::kNodeKind] = "DUMB_HBA";
                f[DeviceAddress::kDriverFile] = f[DeviceAddress::kDriverService];
                f[DeviceAddress::kDriverVersion] = driverVersion;
                break;
        }
        if (type == kAdapterCiss || type == kAdapterPqi || type == kAdapterCsmiHba) {
            // The result is not needed here: when the probe fails, the adapter is still listed
            // with what its device node supplied.
            ReadAdapter(f, keeper, [type](Fields& g) {
                if (!ProbeStorageProperty(g, Layout::kStorageMiniportProperty)) return false;
                ReadOverCsmi(g, type);
                return true;
            });
        }
        const std::string location =
            GetDevNodeProperty(node, Platform::NodeProperty::LocationInformation);
        const std::string description =
            GetDevNodeProperty(node, Platform::NodeProperty::Description);
        if (type == kAdapterSis) {
            if (ReadAdapter(f, keeper,
                            [](Fields& g) { return Command::ResolveSisScsiAddress(g); })) {
                // State and location are set after ReadAdapter, so they are not among the fields
                // the keeper receives; a recalled result takes the same branch and sets them
                // again.
                f[DeviceAddress::kNodeState] = "OK";
                f[DeviceAddress::kPciLocation] = GetPciLocation(location);
            } else {
                // The changed kind moves the adapter to the list of other adapters below.
                f[DeviceAddress::kNodeKind] = "DUMB_HBA";
                Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                         "Virtual SEP node was not found");
            }
            f[DeviceAddress::kOsDeviceName].clear();
            f[DeviceAddress::kDescription] = description;
        }
        if (type == kAdapterBadDriver) f[DeviceAddress::kPciLocation] = GetPciLocation(location);

        // A reference into the record, so it must be taken after the last change of the kind; the
        // branches below leave that field alone.
        const std::string& kind = f[DeviceAddress::kNodeKind];
        if (kind == "ARRAY_CONTROLLER") {
            // The PCI location is not set here. It came from the controller's configuration, or
            // from the SIS or bad-driver branch above.
            f[DeviceAddress::kDescription] = description;
            Common::DebugLog::Printf(
                Common::DebugLog::CategoryDiscovery,
                "Discovered Fennix/HBA Controller. BaseID: %s. Node: %s. Driver ID: %s",
                f[3].c_str(), f[4].c_str(), f[11].c_str());
            raid.PushBack(DeviceAddress::Join(f));
        } else if (kind == "CSMI_HBA") {
            Common::DebugLog::Printf(
                Common::DebugLog::CategoryDiscovery,
                "Discovered CSMI HBA Controller. BaseID: %s. Node: %s. Driver ID: %s", f[3].c_str(),
                f[4].c_str(), f[11].c_str());
            csmi.PushBack(DeviceAddress::Join(f));
        } else if (kind == "NVME_DEVICE") {
            Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                     "Discovered NVME Device. BaseID: %s. Node: %s. Driver ID: %s",
                                     f[3].c_str(), f[4].c_str(), f[11].c_str());
            f[DeviceAddress::kOsDeviceName].clear();
            f[DeviceAddress::kDescription] = description;
            // No query supplies an NVMe device's location, so it is derived from the device node's
            // text.
            f[DeviceAddress::kPciLocation] = GetPciLocation(location);
            nvme.PushBack(DeviceAddress::Join(f));
        } else {
            f[DeviceAddress::kOsDeviceName].clear();
            f[DeviceAddress::kDescription] = description;
            std::string where = location;
            // The whole text is kept, because ChannelMatches later compares what follows these
            // eight characters with the id of a channel node.
            if (where.compare(0, 8, "Channel ") == 0) {
                // An IDE channel: it carries its controller's identity and location.
                f[DeviceAddress::kIdeChannel] = where;
                Platform::DevNode parent = Platform::kNoDevNode;
                std::string parentId;
                // If the parent or its id cannot be read, the channel keeps its own description,
                // and its "Channel ..." text turns into the location "FFFFFFFFFF".
                if (cm.Parent(node, parent) &&
                    cm.NodeText(parent, Platform::NodeProperty::InstanceId, parentId)) {
                    f[DeviceAddress::kDescription] =
                        GetDevNodeProperty(parent, Platform::NodeProperty::Description);
                    where = GetDevNodeProperty(parent, Platform::NodeProperty::LocationInformation);
                    f[DeviceAddress::kControllerPath] = parentId;
                    // The result may be ignored: when the parent has no PCI id, the ids found for
                    // the channel itself stay.
                    GetPciIds(GetDevNodeProperty(parent, Platform::NodeProperty::HardwareIds),
                              Upper(GetDevNodeProperty(parent, Platform::NodeProperty::Service)),
                              f);
                }
            }
            // An empty text leaves the location field empty instead of "FFFFFFFFFF".
            if (!where.empty()) f[DeviceAddress::kPciLocation] = GetPciLocation(where);
            other.PushBack(DeviceAddress::Join(f));
        }
        // Each pass that gets here has appended to exactly one list, so the count equals the
        // number of new entries.
        ++count;
    }
    return count;
}

}  // namespace Interface::SysMod::Discovery
