#include "sim/src/config/Config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <zlib.h>
#include <nlohmann/json.hpp>

#include "platform/src/WinErrors.h"
#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

namespace {

using json = nlohmann::json;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Reads typed values out of the JSON tree, remembering the first error with its path.
class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    bool Fail(const std::string& path, const std::string& what) {
        if (error_.empty()) error_ = source_ + ": " + (path.empty() ? "/" : path) + ": " + what;
        return false;
    }
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

    static std::string At(const std::string& path, const std::string& key) {
        return path + "/" + key;
    }
    static std::string At(const std::string& path, std::size_t index) {
        return path + "/" + std::to_string(index);
    }

    // An object with only the allowed keys.
    bool Object(const json& j, const std::string& path,
                std::initializer_list<const char*> allowed) {
        if (!j.is_object()) return Fail(path, "expected an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char* k : allowed) known = known || it.key() == k;
            if (!known)
                return Fail(At(path, it.key()), "unknown key (allowed: " + Join(allowed) + ")");
        }
        return true;
    }
    // An optional array (absent: empty).
    const json* Array(const json& obj, const std::string& path, const char* key) {
        const auto it = obj.find(key);
        if (it == obj.end()) return &Empty();
        if (!it->is_array()) {
            Fail(At(path, key), "expected an array");
            return nullptr;
        }
        return &*it;
    }
    bool Has(const json& obj, const char* key) const { return obj.find(key) != obj.end(); }

    bool Text(const json& obj, const std::string& path, const char* key, std::string& out,
              bool required, std::size_t maxLength = 256) {
        const auto it = obj.find(key);
        if (it == obj.end())
            return required ? Fail(At(path, key), "missing (a text is required)") : true;
        if (!it->is_string()) return Fail(At(path, key), "expected a text");
        const auto& s = it->get_ref<const std::string&>();
        if (s.size() > maxLength)
            return Fail(At(path, key), "longer than " + std::to_string(maxLength) + " characters");
        for (const char c : s) {
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail(At(path, key), "holds a control character");
        }
        out = s;
        return true;
    }
    // An unsigned number, given as a JSON number or as a text ("0x1A2B" or decimal).
    bool Number(const json& obj, const std::string& path, const char* key, std::uint64_t& out,
                bool required, std::uint64_t min, std::uint64_t max) {
        const auto it = obj.find(key);
        if (it == obj.end())
            return required ? Fail(At(path, key), "missing (a number is required)") : true;
        std::uint64_t v = 0;
        if (it->is_number_unsigned()) {
            v = it->get<std::uint64_t>();
        } else if (it->is_number_integer()) {
            return Fail(At(path, key), "must not be negative");
        } else if (it->is_string()) {
            if (!ParseNumber(it->get_ref<const std::string&>(), v)) {
                return Fail(At(path, key),
                            "\"" + it->get_ref<const std::string&>() + "\" is not a number");
            }
        } else {
            return Fail(At(path, key), "expected a number");
        }
        if (v < min || v > max) {
            return Fail(At(path, key), std::to_string(v) + " is out of range " +
                                           std::to_string(min) + ".." + std::to_string(max));
        }
        out = v;
        return true;
    }
    template <typename T>
    bool Num(const json& obj, const std::string& path, const char* key, T& out, bool required,
             std::uint64_t min, std::uint64_t max) {
        std::uint64_t v = out;
        if (!Number(obj, path, key, v, required, min, max)) return false;
        out = static_cast<T>(v);
        return true;
    }
    // A positive size in gigabytes (10^9 bytes), fractions allowed.
    bool Gigabytes(const json& obj, const std::string& path, const char* key, double& out,
                   bool required) {
        const auto it = obj.find(key);
        if (it == obj.end())
            return required ? Fail(At(path, key), "missing (a size in GB is required)") : true;
        if (!it->is_number()) return Fail(At(path, key), "expected a size in GB");
        const double v = it->get<double>();
        if (!(v > 0) || v > 1e9)
            return Fail(At(path, key), "must be a positive size in GB up to 10^9");
        out = v;
        return true;
    }
    bool Boolean(const json& obj, const std::string& path, const char* key, bool& out) {
        const auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (!it->is_boolean()) return Fail(At(path, key), "expected true or false");
        out = it->get<bool>();
        return true;
    }
    bool Choice(const json& obj, const std::string& path, const char* key, std::string& out,
                std::initializer_list<const char*> choices) {
        if (!Text(obj, path, key, out, false)) return false;
        for (const char* c : choices) {
            if (out == c) return true;
        }
        return Fail(At(path, key), "\"" + out + "\" is not one of " + Join(choices));
    }

    static bool ParseNumber(const std::string& s, std::uint64_t& out) {
        if (s.empty()) return false;
        int base = 10;
        std::size_t i = 0;
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            base = 16;
            i = 2;
        }
        std::uint64_t v = 0;
        for (; i < s.size(); ++i) {
            const int d = std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0'
                          : base == 16 && std::isxdigit(static_cast<unsigned char>(s[i]))
                              ? std::tolower(static_cast<unsigned char>(s[i])) - 'a' + 10
                              : -1;
            if (d < 0) return false;
            if (v > (~std::uint64_t{0} - static_cast<std::uint64_t>(d)) /
                        static_cast<std::uint64_t>(base))
                return false;
            v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        }
        out = v;
        return true;
    }

private:
    static std::string Join(std::initializer_list<const char*> items) {
        std::string s;
        for (const char* i : items) s += (s.empty() ? "" : ", ") + std::string(i);
        return s;
    }
    static const json& Empty() {
        static const json empty = json::array();
        return empty;
    }
    std::string source_;
    std::string error_;
};

// Deterministic invented identifiers (a made-up organisation id 0C1A00).
Bytes8 MakeSasAddress(std::uint8_t adapter, std::uint16_t device, std::uint8_t kind) {
    return Bytes8{0x50,
                  0x0C,
                  0x1A,
                  0x00,
                  kind,
                  adapter,
                  static_cast<std::uint8_t>(device >> 8),
                  static_cast<std::uint8_t>(device)};
}

bool ParseSasAddress(const std::string& text, Bytes8& out) {
    std::string hex = text;
    if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex = hex.substr(2);
    if (hex.size() != 16) return false;
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint64_t b = 0;
        if (!Reader::ParseNumber("0x" + hex.substr(2 * i, 2), b)) return false;
        out[i] = static_cast<std::uint8_t>(b);
    }
    return true;
}

bool ValidId(const std::string& id) {
    if (id.empty() || id.size() > 32) return false;
    return std::all_of(id.begin(), id.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

struct KindInfo {
    const char* name;
    DriveKind kind;
    const char* model;
    std::uint32_t rpm;
};
const KindInfo kKinds[] = {
    {"sas-hdd", DriveKind::SasHdd, "ZK SAS10K HDD", 10000},
    {"sas-ssd", DriveKind::SasSsd, "ZK SAS SSD", 0},
    {"sata-hdd", DriveKind::SataHdd, "ZK SATA7K HDD", 7200},
    {"sata-ssd", DriveKind::SataSsd, "ZK SATA SSD", 0},
    {"nvme-ssd", DriveKind::NvmeSsd, "ZK NVME SSD", 0},
};

class Compiler {
public:
    Compiler(const std::string& source) : r_(source) {}

    CompiledConfiguration Run(const std::string& text) {
        CompiledConfiguration out;
        json root;
        try {
            root = json::parse(text);
        } catch (const json::parse_error& e) {
            out.error = SyntaxError(text, e.byte, e.what());
            return out;
        }
        hw_ = std::make_unique<Hardware>();
        if (Top(root)) {
            out.hardware = std::move(hw_);
            out.faults = std::move(faults_);
        } else {
            out.error = r_.Error();
        }
        return out;
    }

private:
    std::string SyntaxError(const std::string& text, std::size_t byte, const std::string& what) {
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        r_.Fail("", "not valid JSON at line " + std::to_string(line) + ", column " +
                        std::to_string(column) + " (" + what + ")");
        return r_.Error();
    }

    bool Top(const json& root) {
        if (!r_.Object(root, "",
                       {"name", "controllers", "hbas", "nvme", "others", "volumes", "cellPlatform",
                        "rom", "smbios", "faults", "comment"})) {
            return false;
        }
        if (!r_.Text(root, "", "name", hw_->name, false)) return false;
        if (!r_.Boolean(root, "", "cellPlatform", hw_->cellPlatform)) return false;
        const json* controllers = r_.Array(root, "", "controllers");
        const json* hbas = r_.Array(root, "", "hbas");
        const json* nvme = r_.Array(root, "", "nvme");
        const json* others = r_.Array(root, "", "others");
        const json* volumes = r_.Array(root, "", "volumes");
        const json* faults = r_.Array(root, "", "faults");
        if (!controllers || !hbas || !nvme || !others || !volumes || !faults) return false;
        for (std::size_t i = 0; i < controllers->size(); ++i) {
            if (!ControllerAt((*controllers)[i], Reader::At("/controllers", i))) return false;
        }
        for (std::size_t i = 0; i < hbas->size(); ++i) {
            if (!HbaAt((*hbas)[i], Reader::At("/hbas", i))) return false;
        }
        for (std::size_t i = 0; i < nvme->size(); ++i) {
            if (!NvmeAt((*nvme)[i], Reader::At("/nvme", i))) return false;
        }
        for (std::size_t i = 0; i < others->size(); ++i) {
            if (!OtherAt((*others)[i], Reader::At("/others", i))) return false;
        }
        for (std::size_t i = 0; i < volumes->size(); ++i) {
            if (!VolumeAt((*volumes)[i], Reader::At("/volumes", i))) return false;
        }
        if (!Rom(root)) return false;
        if (!Smbios(root)) return false;
        for (std::size_t i = 0; i < faults->size(); ++i) {
            if (!FaultAt((*faults)[i], Reader::At("/faults", i))) return false;
        }
        return true;
    }

    bool AdapterId(const json& j, const std::string& path, std::string& id) {
        if (!r_.Text(j, path, "id", id, true, 32)) return false;
        if (!ValidId(id))
            return r_.Fail(Reader::At(path, "id"), "use 1-32 letters, digits, '-' or '_'");
        if (!ids_.insert(id).second)
            return r_.Fail(Reader::At(path, "id"), "\"" + id + "\" is used by another adapter");
        return true;
    }

    bool Pci(const json& j, const std::string& path, PciIdentity& pci, bool required) {
        if (!r_.Has(j, "pci")) return required ? r_.Fail(Reader::At(path, "pci"), "missing") : true;
        const json& p = j["pci"];
        const std::string at = Reader::At(path, "pci");
        if (!r_.Object(p, at, {"vendor", "device", "subvendor", "subdevice", "address"}))
            return false;
        if (!r_.Num(p, at, "vendor", pci.vendor, true, 1, 0xFFFE) ||
            !r_.Num(p, at, "device", pci.device, true, 0, 0xFFFF) ||
            !r_.Num(p, at, "subvendor", pci.subvendor, false, 0, 0xFFFF) ||
            !r_.Num(p, at, "subdevice", pci.subdevice, false, 0, 0xFFFF)) {
            return false;
        }
        std::string address;
        if (!r_.Text(p, at, "address", address, false)) return false;
        if (!address.empty()) {
            // "SSSS:BB:DD.F" in hexadecimal.
            std::uint64_t seg = 0, bus = 0, dev = 0, fn = 0;
            const bool ok =
                address.size() == 12 && address[4] == ':' && address[7] == ':' &&
                address[10] == '.' && Reader::ParseNumber("0x" + address.substr(0, 4), seg) &&
                Reader::ParseNumber("0x" + address.substr(5, 2), bus) &&
                Reader::ParseNumber("0x" + address.substr(8, 2), dev) &&
                Reader::ParseNumber("0x" + address.substr(11, 1), fn) && dev < 32 && fn < 8;
            if (!ok)
                return r_.Fail(Reader::At(at, "address"),
                               "expected \"SSSS:BB:DD.F\" (hexadecimal)");
            pci.segment = static_cast<std::uint16_t>(seg);
            pci.bus = static_cast<std::uint8_t>(bus);
            pci.deviceNumber = static_cast<std::uint8_t>(dev);
            pci.function = static_cast<std::uint8_t>(fn);
        }
        return true;
    }

    bool Driver(const json& j, const std::string& path, DriverInfo& d, const char* service,
                const char* name, const char* version) {
        d = DriverInfo{service, name, version, ""};
        if (!r_.Has(j, "driver")) return true;
        const std::string at = Reader::At(path, "driver");
        const json& v = j["driver"];
        if (!r_.Object(v, at, {"service", "name", "version", "fileVersion"})) return false;
        if (!r_.Text(v, at, "fileVersion", d.fileVersion, false, 64)) return false;
        if (!r_.Text(v, at, "service", d.service, false, 64) ||
            !r_.Text(v, at, "name", d.name, false, 64) ||
            !r_.Text(v, at, "version", d.version, false, 64)) {
            return false;
        }
        d.service = Upper(d.service);
        return true;
    }

    // Fields every drive shares; `where` is filled by the caller (bay or phy).
    bool DriveCommon(const json& j, const std::string& path, Drive& d, std::uint8_t adapter,
                     std::uint16_t serialNo, const std::string& adapterId) {
        std::string kind = "sas-hdd";
        if (!r_.Choice(j, path, "kind", kind,
                       {"sas-hdd", "sas-ssd", "sata-hdd", "sata-ssd", "nvme-ssd"}))
            return false;
        const KindInfo* info = nullptr;
        for (const KindInfo& k : kKinds) {
            if (kind == k.name) info = &k;
        }
        d.kind = info->kind;
        d.model = info->model;
        d.rpm = info->rpm;
        d.vendor = IsSata(d.kind) ? "ATA" : "ZKT";
        d.firmware = "ZK01";
        double gb = 0;
        if (!r_.Gigabytes(j, path, "gb", gb, true)) return false;
        if (!r_.Num(j, path, "block", d.blockSize, false, 512, 4096)) return false;
        if (d.blockSize != 512 && d.blockSize != 4096)
            return r_.Fail(Reader::At(path, "block"), "must be 512 or 4096");
        d.blocks = static_cast<std::uint64_t>(std::floor(gb * 1e9 / d.blockSize));
        if (d.blocks < 2048)
            return r_.Fail(Reader::At(path, "gb"), "a drive needs at least 2048 blocks");
        if (!r_.Num(j, path, "rpm", d.rpm, false, 0, 20000)) return false;
        if (!r_.Text(j, path, "model", d.model, false, 40) ||
            !r_.Text(j, path, "firmware", d.firmware, false, 8) ||
            !r_.Text(j, path, "vendor", d.vendor, false, 8)) {
            return false;
        }
        d.serial = Upper(adapterId).substr(0, 6) + "D" + std::to_string(10000 + serialNo).substr(1);
        if (!r_.Text(j, path, "serial", d.serial, false, 20)) return false;
        d.sasAddress = MakeSasAddress(adapter, serialNo, 0x10);
        std::string sas;
        if (!r_.Text(j, path, "sasAddress", sas, false)) return false;
        if (!sas.empty() && !ParseSasAddress(sas, d.sasAddress)) {
            return r_.Fail(Reader::At(path, "sasAddress"), "expected 16 hexadecimal digits");
        }
        if (!r_.Boolean(j, path, "failed", d.failed)) return false;
        if (!r_.Num(j, path, "temperature", d.temperature, false, 0, 100)) return false;
        if (!r_.Num(j, path, "powerOnHours", d.powerOnHours, false, 0, 0xFFFFFFFF) ||
            !r_.Num(j, path, "percentageUsed", d.percentageUsed, false, 0, 255)) {
            return false;
        }
        if (!r_.Num(j, path, "luns", d.luns, false, 1, 8)) return false;
        std::string smr = "none";
        if (!r_.Choice(j, path, "smr", smr,
                       {"none", "host-aware", "host-managed", "drive-managed"}))
            return false;
        d.smrFlags = smr == "host-aware"      ? 0x800u
                     : smr == "host-managed"  ? 0x1000u
                     : smr == "drive-managed" ? 0x2000u
                                              : 0u;
        if (r_.Has(j, "percentageUsed") && !IsSsd(d.kind)) {
            return r_.Fail(Reader::At(path, "percentageUsed"),
                           "only solid-state drives report endurance used");
        }
        return true;
    }

    // ---- RAID controllers
    // -----------------------------------------------------------------------------

    struct LdPlan {
        std::string path;
        LogicalDriveSpec spec;
        std::string raid;
        double gb = 0;
        bool sized = false;
        std::uint32_t stripKib = 256;
        std::string label;
        bool exposed = true;
        bool external = false;
        const json* source = nullptr;
        std::string status = "ok";
        std::vector<std::uint16_t> key;  // sorted drive set
    };

    bool ControllerAt(const json& j, const std::string& path) {
        if (!r_.Object(j, path,
                       {"id",
                        "protocol",
                        "slot",
                        "vendor",
                        "model",
                        "serial",
                        "firmware",
                        "firmwareBuild",
                        "pci",
                        "driver",
                        "mode",
                        "cache",
                        "maxLogicalDrives",
                        "maxPhysicalDrives",
                        "management",
                        "parameters",
                        "ports",
                        "enclosures",
                        "drives",
                        "logicalDrives",
                        "spares",
                        "uiNumber",
                        "state",
                        "devices",
                        "featurePages",
                        "power",
                        "events",
                        "comment"})) {
            return false;
        }
        auto c = std::make_unique<Controller>();
        const auto adapterNo = static_cast<std::uint8_t>(hw_->controllers.size() + 1);
        if (!AdapterId(j, path, c->id)) return false;
        std::string protocol = "ciss";
        if (!r_.Choice(j, path, "protocol", protocol, {"ciss", "pqi", "sis"})) return false;
        c->protocol = protocol == "pqi"   ? ControllerProtocol::Pqi
                      : protocol == "sis" ? ControllerProtocol::Sis
                                          : ControllerProtocol::Ciss;
        c->firmware = "1.00";
        if (!r_.Num(j, path, "slot", c->slot, false, 0, 0xFFFF) ||
            !r_.Text(j, path, "vendor", c->vendor, false, 8) ||
            !r_.Text(j, path, "model", c->model, true, 16) ||
            !r_.Text(j, path, "serial", c->serial, true, 32) ||
            !r_.Text(j, path, "firmware", c->firmware, false, 4) ||
            !r_.Num(j, path, "firmwareBuild", c->firmwareBuild, false, 0, 0xFFFF) ||
            !Pci(j, path, c->pci, true)) {
            return false;
        }
        const char* service = protocol == "pqi"   ? "QUORPQI"
                              : protocol == "sis" ? "DRAVHBA"
                                                  : "ZKTCISS";
        const char* file = protocol == "pqi"   ? "quorpqi.sys"
                           : protocol == "sis" ? "dravhba.sys"
                                               : "zktciss.sys";
        if (!Driver(j, path, c->driver, service, file, "10.4.2.0")) return false;
        if (!r_.Choice(j, path, "mode", c->mode, {"raid", "hba", "mixed"})) return false;
        if (r_.Has(j, "cache")) {
            const std::string at = Reader::At(path, "cache");
            if (!r_.Object(j["cache"], at,
                           {"mib", "backup", "state", "readPercent", "defaultReadPercent",
                            "defaultWritePercent"}) ||
                !r_.Num(j["cache"], at, "mib", c->cacheMib, false, 0, 1 << 20) ||
                !r_.Num(j["cache"], at, "readPercent", c->cacheReadPercent, false, 0, 100) ||
                !r_.Num(j["cache"], at, "defaultReadPercent", c->cacheDefaultReadPercent, false, 0,
                        100) ||
                !r_.Num(j["cache"], at, "defaultWritePercent", c->cacheDefaultWritePercent, false,
                        0, 100) ||
                !r_.Choice(j["cache"], at, "backup", c->cacheBackup,
                           {"", "battery", "supercap", "none"}) ||
                !r_.Choice(j["cache"], at, "state", c->cacheState,
                           {"", "ok", "charging", "failed", "disabled"})) {
                return false;
            }
        }
        if (!r_.Boolean(j, path, "featurePages", c->featurePages)) return false;
        if (r_.Has(j, "power")) {
            const std::string at = Reader::At(path, "power");
            std::string mode = "performant";
            if (!r_.Object(j["power"], at, {"mode", "boardMilliwatts"}) ||
                !r_.Choice(j["power"], at, "mode", mode, {"performant", "low", "low-automated"}) ||
                !r_.Num(j["power"], at, "boardMilliwatts", c->boardPowerMw, false, 0, 0xFFFFFFFE)) {
                return false;
            }
            c->powerMode = mode == "low" ? 1 : mode == "low-automated" ? 2 : 4;
        }
        if (!Events(j, path, *c)) return false;
        {
            // The firmware shim log holds the start-up lines; the other logs start empty.
            const std::string shim =
                "ZK firmware " + c->firmware + " started\nZK controller " + c->model + " ready\n";
            c->debugLogs[2].assign(shim.begin(), shim.end());
        }
        if (!r_.Num(j, path, "maxLogicalDrives", c->maxLogicalDrives, false, 1, 1024) ||
            !r_.Num(j, path, "maxPhysicalDrives", c->maxPhysicalDrives, false, 8, 2048)) {
            return false;
        }
        c->management = ScsiAddress{0, 63, 0};
        if (r_.Has(j, "management")) {
            const std::string at = Reader::At(path, "management");
            if (c->protocol != ControllerProtocol::Sis)
                return r_.Fail(at, "only SIS controllers have a management device");
            if (!r_.Object(j["management"], at, {"bus", "target", "lun"}) ||
                !r_.Num(j["management"], at, "bus", c->management.bus, false, 0, 0) ||
                !r_.Num(j["management"], at, "target", c->management.target, false, 1, 255) ||
                !r_.Num(j["management"], at, "lun", c->management.lun, false, 0, 255)) {
                return false;
            }
        }
        ControllerParameterSpec params{76, 64, 32, 5};
        if (r_.Has(j, "parameters")) {
            const std::string at = Reader::At(path, "parameters");
            const json& p = j["parameters"];
            if (!r_.Object(
                    p, at,
                    {"rebuildPriority", "expandPriority", "queueDepth", "postPromptTimeout"}) ||
                !r_.Num(p, at, "rebuildPriority", params.rebuildPriority, false, 0, 255) ||
                !r_.Num(p, at, "expandPriority", params.expandPriority, false, 0, 255) ||
                !r_.Num(p, at, "queueDepth", params.queueDepth, false, 0, 0xFFFF) ||
                !r_.Num(p, at, "postPromptTimeout", params.postPromptTimeout, false, 0, 255)) {
                return false;
            }
        }
        c->parameters = BuildControllerParameters(params);
        c->configurationSignature = 0x5A000000u | (std::uint32_t{adapterNo} << 16) | 0x0101;
        c->uiNumber = c->slot;
        if (!r_.Num(j, path, "uiNumber", c->uiNumber, false, 0, 0xFFFFFFFF) ||
            !State(j, path, c->state))
            return false;

        // Ports: as given, else as the drives and enclosures name them.
        const json* ports = r_.Array(j, path, "ports");
        if (!ports) return false;
        for (std::size_t i = 0; i < ports->size(); ++i) {
            const std::string at = Reader::At(Reader::At(path, "ports"), i);
            Port p;
            std::string kind = "internal";
            if (!r_.Object((*ports)[i], at, {"name", "kind"}) ||
                !r_.Text((*ports)[i], at, "name", p.name, true, 8) ||
                !r_.Choice((*ports)[i], at, "kind", kind, {"internal", "external"})) {
                return false;
            }
            p.external = kind == "external";
            for (const Port& q : c->ports) {
                if (q.name == p.name)
                    return r_.Fail(Reader::At(at, "name"),
                                   "port \"" + p.name + "\" is listed twice");
            }
            c->ports.push_back(p);
        }
        const bool portsGiven = !c->ports.empty();
        auto usePort = [&](const std::string& name, const std::string& at) {
            for (const Port& q : c->ports) {
                if (q.name == name) return true;
            }
            if (portsGiven)
                return r_.Fail(at, "port \"" + name + "\" is not in the controller's ports");
            c->ports.push_back(
                Port{name, !name.empty() && (name.back() == 'E' || name.back() == 'e')});
            return true;
        };

        // Drives.
        const json* drives = r_.Array(j, path, "drives");
        if (!drives) return false;
        std::map<std::string, Drive*> byLocation;
        std::set<std::uint16_t> indexes;
        for (std::size_t i = 0; i < drives->size(); ++i) {
            const std::string at = Reader::At(Reader::At(path, "drives"), i);
            const json& dj = (*drives)[i];
            if (!r_.Object(dj, at,
                           {"at", "kind", "gb", "block", "rpm", "model", "serial", "firmware",
                            "vendor", "sasAddress", "failed", "temperature", "powerOnHours",
                            "percentageUsed", "index", "luns", "smr", "comment"})) {
                return false;
            }
            auto d = std::make_unique<Drive>();
            if (!r_.Text(dj, at, "at", d->location, true, 32)) return false;
            if (!ParseBay(d->location, *d))
                return r_.Fail(Reader::At(at, "at"),
                               "expected \"<port>:<box>:<bay>\" such as \"1I:1:3\"");
            if (!usePort(d->port, Reader::At(at, "at"))) return false;
            if (byLocation.count(d->location))
                return r_.Fail(Reader::At(at, "at"), "bay " + d->location + " holds two drives");
            d->index = static_cast<std::uint16_t>(i);
            if (!r_.Num(dj, at, "index", d->index, false, 0, 0xFFFF)) return false;
            if (d->index >= c->maxPhysicalDrives) {
                return r_.Fail(at, "drive index " + std::to_string(d->index) +
                                       " is not below maxPhysicalDrives " +
                                       std::to_string(c->maxPhysicalDrives));
            }
            if (!indexes.insert(d->index).second)
                return r_.Fail(Reader::At(at, "index"), "drive index used twice");
            if (!DriveCommon(dj, at, *d, adapterNo, d->index, c->id)) return false;
            byLocation[d->location] = d.get();
            c->drives.push_back(std::move(d));
        }

        // Enclosures, their SEPs numbered after the drives.
        const json* enclosures = r_.Array(j, path, "enclosures");
        if (!enclosures) return false;
        std::uint16_t nextIndex =
            indexes.empty() ? 0 : static_cast<std::uint16_t>(*indexes.rbegin() + 1);
        for (std::size_t i = 0; i < enclosures->size(); ++i) {
            const std::string at = Reader::At(Reader::At(path, "enclosures"), i);
            const json& ej = (*enclosures)[i];
            Enclosure e;
            e.sep = true;
            e.model = "ZK BACKPLANE";
            e.firmware = "0.12";
            if (!r_.Object(ej, at,
                           {"port", "box", "bays", "sep", "fans", "model", "serial", "firmware",
                            "powerSupplies", "failedPowerSupplies", "temperature", "fanStatus",
                            "temperatureStatus", "expander", "comment"}) ||
                !r_.Boolean(ej, at, "expander", e.expander) ||
                !r_.Text(ej, at, "port", e.port, true, 8) ||
                !r_.Num(ej, at, "box", e.box, true, 0, 255) ||
                !r_.Num(ej, at, "bays", e.bays, true, 1, 255) ||
                !r_.Boolean(ej, at, "sep", e.sep) ||
                !r_.Num(ej, at, "fans", e.fans, false, 0, 16) ||
                !r_.Text(ej, at, "model", e.model, false, 16) ||
                !r_.Text(ej, at, "firmware", e.firmware, false, 4) || !EnclosureHealth(ej, at, e)) {
                return false;
            }
            if (!usePort(e.port, Reader::At(at, "port"))) return false;
            e.serial = Upper(c->id).substr(0, 6) + "E" + std::to_string(100 + i);
            if (!r_.Text(ej, at, "serial", e.serial, false, 20)) return false;
            for (const Enclosure& other : c->enclosures) {
                if (other.port == e.port && other.box == e.box)
                    return r_.Fail(at, "enclosure " + e.port + ":" + std::to_string(e.box) +
                                           " is listed twice");
            }
            if (e.sep) {
                if (nextIndex >= c->maxPhysicalDrives)
                    return r_.Fail(at, "no device index left for the enclosure's SEP");
                e.sepIndex = nextIndex++;
                e.sasAddress =
                    MakeSasAddress(adapterNo, static_cast<std::uint16_t>(0x8000 + i), 0x20);
            }
            c->enclosures.push_back(e);
        }
        // The cages' expanders, reported after the SEPs.
        for (std::size_t i = 0; i < c->enclosures.size(); ++i) {
            Enclosure& e = c->enclosures[i];
            if (!e.expander) continue;
            const std::string at = Reader::At(Reader::At(path, "enclosures"), i);
            if (nextIndex >= c->maxPhysicalDrives)
                return r_.Fail(at, "no device index left for the enclosure's expander");
            e.expanderSasAddress =
                MakeSasAddress(adapterNo, static_cast<std::uint16_t>(0x8400 + i), 0x30);
            ReportedDevice d;
            d.kind = ReportedDevice::Kind::Expander;
            d.index = nextIndex++;
            d.sasAddress = e.expanderSasAddress;
            c->devices.push_back(d);
        }
        for (const auto& d : c->drives) {
            for (const Enclosure& e : c->enclosures) {
                if (e.port == d->port && e.box == d->box && d->bay > e.bays) {
                    return r_.Fail(Reader::At(path, "drives"),
                                   "drive " + d->location + " is beyond the " +
                                       std::to_string(e.bays) + " bays of its enclosure");
                }
            }
        }

        if (!Devices(j, path, *c, nextIndex)) return false;
        if (!LogicalDrives(j, path, *c, byLocation)) return false;
        hw_->controllers.push_back(std::move(c));
        return true;
    }

    // The enclosure's power supplies, temperature and the health its processor reports.
    bool EnclosureHealth(const json& j, const std::string& at, Enclosure& e) {
        std::string fan = "ok", temperature = "ok";
        if (!r_.Num(j, at, "powerSupplies", e.powerSupplies, false, 0, 8) ||
            !r_.Num(j, at, "failedPowerSupplies", e.failedPowerSupplies, false, 0, 8) ||
            !r_.Num(j, at, "temperature", e.temperature, false, 0, 100) ||
            !r_.Choice(j, at, "fanStatus", fan, {"ok", "degraded", "failed"}) ||
            !r_.Choice(j, at, "temperatureStatus", temperature, {"ok", "warning", "critical"})) {
            return false;
        }
        if (e.failedPowerSupplies > e.powerSupplies) {
            return r_.Fail(Reader::At(at, "failedPowerSupplies"),
                           "more than the enclosure's power supplies");
        }
        e.fanHealth = fan == "degraded" ? Enclosure::Health::Degraded
                      : fan == "failed" ? Enclosure::Health::Failed
                                        : Enclosure::Health::Ok;
        e.temperatureHealth = temperature == "warning"    ? Enclosure::Health::Degraded
                              : temperature == "critical" ? Enclosure::Health::Failed
                                                          : Enclosure::Health::Ok;
        return true;
    }

    // The controller's event queue: texts (console lines) or {class, subClass, detail, message}.
    bool Events(const json& j, const std::string& path, Controller& c) {
        const json* events = r_.Array(j, path, "events");
        if (!events) return false;
        for (std::size_t i = 0; i < events->size(); ++i) {
            const std::string at = Reader::At(Reader::At(path, "events"), i);
            const json& ev = (*events)[i];
            ControllerEvent e;
            if (ev.is_string()) {
                const json wrap = {{"message", ev}};
                if (!r_.Text(wrap, at, "message", e.message, true, 80)) return false;
            } else if (!r_.Object(ev, at, {"class", "subClass", "detail", "message"}) ||
                       !r_.Num(ev, at, "class", e.eventClass, false, 0, 0xFFFF) ||
                       !r_.Num(ev, at, "subClass", e.subClass, false, 0, 0xFFFF) ||
                       !r_.Num(ev, at, "detail", e.detail, false, 0, 0xFFFF) ||
                       !r_.Text(ev, at, "message", e.message, false, 80)) {
                return false;
            }
            c.events.push_back(std::move(e));
        }
        return true;
    }

    static bool ParseBay(const std::string& text, Drive& d) {
        const std::size_t a = text.find(':');
        const std::size_t b = a == std::string::npos ? a : text.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos || a == 0) return false;
        std::uint64_t box = 0, bay = 0;
        if (!Reader::ParseNumber(text.substr(a + 1, b - a - 1), box) ||
            !Reader::ParseNumber(text.substr(b + 1), bay) || box > 255 || bay < 1 || bay > 255) {
            return false;
        }
        d.port = text.substr(0, a);
        d.box = static_cast<std::uint8_t>(box);
        d.bay = static_cast<std::uint8_t>(bay);
        return true;
    }

    bool DriveList(const json& j, const std::string& at,
                   const std::map<std::string, Drive*>& byLocation,
                   std::vector<std::uint16_t>& out) {
        if (!j.is_array() || j.empty()) return r_.Fail(at, "expected a non-empty array of bays");
        std::set<std::uint16_t> seen;
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_string())
                return r_.Fail(Reader::At(at, i), "expected a bay such as \"1I:1:3\"");
            const auto it = byLocation.find(j[i].get_ref<const std::string&>());
            if (it == byLocation.end())
                return r_.Fail(Reader::At(at, i),
                               "no drive at " + j[i].get_ref<const std::string&>());
            if (!seen.insert(it->second->index).second)
                return r_.Fail(Reader::At(at, i), "drive " + it->first + " is listed twice");
            out.push_back(it->second->index);
        }
        return true;
    }

    bool LogicalDrives(const json& j, const std::string& path, Controller& c,
                       const std::map<std::string, Drive*>& byLocation) {
        const json* lds = r_.Array(j, path, "logicalDrives");
        const json* spares = r_.Array(j, path, "spares");
        if (!lds || !spares) return false;
        if (lds->size() > c.maxLogicalDrives) {
            return r_.Fail(Reader::At(path, "logicalDrives"),
                           std::to_string(lds->size()) + " logical drives, the controller takes " +
                               std::to_string(c.maxLogicalDrives));
        }
        std::vector<LdPlan> plans;
        std::set<std::uint16_t> numbers;
        std::uint16_t nextNumber = 0;
        for (std::size_t i = 0; i < lds->size(); ++i) {
            const std::string at = Reader::At(Reader::At(path, "logicalDrives"), i);
            const json& lj = (*lds)[i];
            LdPlan p;
            p.path = at;
            if (!r_.Object(lj, at,
                           {"number", "raid", "drives", "gb", "stripeKib", "groups", "name",
                            "exposed", "status", "external", "partitions", "comment"})) {
                return false;
            }
            if (!r_.Text(lj, at, "raid", p.raid, true, 8)) return false;
            p.raid = Lower(p.raid);
            if (!r_.Has(lj, "drives"))
                return r_.Fail(Reader::At(at, "drives"), "missing (the bays of the logical drive)");
            if (!DriveList(lj["drives"], Reader::At(at, "drives"), byLocation, p.spec.dataDrives))
                return false;
            p.sized = r_.Has(lj, "gb");
            if (!r_.Gigabytes(lj, at, "gb", p.gb, false)) return false;
            if (!r_.Num(lj, at, "stripeKib", p.stripKib, false, 8, 1024)) return false;
            if ((p.stripKib & (p.stripKib - 1)) != 0)
                return r_.Fail(Reader::At(at, "stripeKib"), "must be a power of two");
            if (!r_.Num(lj, at, "groups", p.spec.groups, false, 0, 64)) return false;
            if (!r_.Text(lj, at, "name", p.label, false, 64) ||
                !r_.Boolean(lj, at, "exposed", p.exposed) ||
                !r_.Boolean(lj, at, "external", p.external)) {
                return false;
            }
            p.source = &lj;
            std::string why;
            const auto layout = PlanRaid(
                p.raid, static_cast<std::uint16_t>(p.spec.dataDrives.size()), p.spec.groups, why);
            if (!layout) return r_.Fail(Reader::At(at, "raid"), why);
            p.spec.layout = *layout;
            p.spec.number = nextNumber;
            if (!r_.Num(lj, at, "number", p.spec.number, false, 0, c.maxLogicalDrives - 1u))
                return false;
            if (!numbers.insert(p.spec.number).second)
                return r_.Fail(
                    Reader::At(at, "number"),
                    "logical drive number " + std::to_string(p.spec.number) + " is used twice");
            nextNumber = static_cast<std::uint16_t>(std::max<int>(nextNumber, p.spec.number + 1));
            p.key = p.spec.dataDrives;
            std::sort(p.key.begin(), p.key.end());
            std::uint32_t blockSize = 0;
            for (const std::uint16_t d : p.key) {
                const Drive* drive = c.DriveByIndex(d);
                if (blockSize != 0 && drive->blockSize != blockSize)
                    return r_.Fail(Reader::At(at, "drives"),
                                   "the drives mix 512- and 4096-byte blocks");
                blockSize = drive->blockSize;
            }
            p.spec.blockSize = blockSize;
            p.spec.stripBlocks = static_cast<std::uint16_t>(p.stripKib * 1024u / blockSize);
            if (p.spec.stripBlocks == 0)
                return r_.Fail(Reader::At(at, "stripeKib"), "smaller than one block");
            if (!r_.Choice(lj, at, "status", p.status,
                           {"ok", "failed", "interim-recovery", "recovering", "expanding"}))
                return false;
            plans.push_back(std::move(p));
        }
        // Arrays follow from shared drive sets; partly shared sets are a configuration error.
        for (std::size_t a = 0; a < plans.size(); ++a) {
            for (std::size_t b = 0; b < a; ++b) {
                if (plans[a].key == plans[b].key) continue;
                for (const std::uint16_t d : plans[a].key) {
                    if (std::binary_search(plans[b].key.begin(), plans[b].key.end(), d)) {
                        return r_.Fail(Reader::At(plans[a].path, "drives"),
                                       "shares some but not all drives with " + plans[b].path +
                                           " (logical drives of one array use the same drives)");
                    }
                }
            }
        }
        // Spares: each names a drive and the bays of the arrays it protects.
        std::map<std::vector<std::uint16_t>, std::vector<std::uint16_t>> sparesByArray;
        for (std::size_t i = 0; i < spares->size(); ++i) {
            const std::string at = Reader::At(Reader::At(path, "spares"), i);
            const json& sj = (*spares)[i];
            std::string bay;
            if (!r_.Object(sj, at, {"drive", "for", "comment"}) ||
                !r_.Text(sj, at, "drive", bay, true))
                return false;
            const auto it = byLocation.find(bay);
            if (it == byLocation.end())
                return r_.Fail(Reader::At(at, "drive"), "no drive at " + bay);
            const std::uint16_t spare = it->second->index;
            for (const LdPlan& p : plans) {
                if (std::binary_search(p.key.begin(), p.key.end(), spare))
                    return r_.Fail(Reader::At(at, "drive"), bay + " is a data drive of " + p.path);
            }
            std::vector<std::uint16_t> protectedBays;
            if (!r_.Has(sj, "for"))
                return r_.Fail(Reader::At(at, "for"),
                               "missing (bays of the arrays the spare serves)");
            if (!DriveList(sj["for"], Reader::At(at, "for"), byLocation, protectedBays))
                return false;
            for (std::size_t k = 0; k < protectedBays.size(); ++k) {
                const LdPlan* owner = nullptr;
                for (const LdPlan& p : plans) {
                    if (std::binary_search(p.key.begin(), p.key.end(), protectedBays[k]))
                        owner = &p;
                }
                if (!owner)
                    return r_.Fail(Reader::At(Reader::At(at, "for"), k),
                                   "the drive belongs to no array");
                auto& list = sparesByArray[owner->key];
                if (std::find(list.begin(), list.end(), spare) == list.end()) list.push_back(spare);
            }
        }
        // Sizes and offsets, array by array in configuration order.
        std::map<std::vector<std::uint16_t>, std::uint64_t> used;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            LdPlan& p = plans[i];
            std::uint64_t smallest = ~std::uint64_t{0};
            for (const std::uint16_t d : p.key)
                smallest = std::min(smallest, c.DriveByIndex(d)->blocks);
            std::uint64_t& offset = used[p.key];
            const std::uint64_t strip = p.spec.stripBlocks;
            const std::uint64_t stripe = strip * p.spec.layout.dataDrives;
            const std::uint64_t freePerDrive = smallest > offset ? smallest - offset : 0;
            std::uint64_t blocks = 0;
            if (p.sized) {
                const auto want =
                    static_cast<std::uint64_t>(std::floor(p.gb * 1e9 / p.spec.blockSize));
                blocks = want / stripe * stripe;
                if (blocks == 0)
                    return r_.Fail(Reader::At(p.path, "gb"), "smaller than one full stripe");
            } else {
                blocks = freePerDrive / strip * stripe;
                if (blocks == 0) return r_.Fail(p.path, "no space left on its drives");
            }
            const std::uint64_t perDrive = blocks / p.spec.layout.dataDrives;
            if (perDrive > freePerDrive) {
                return r_.Fail(Reader::At(p.path, "gb"),
                               "needs " + std::to_string(perDrive) + " blocks per drive, " +
                                   std::to_string(freePerDrive) + " are free on its drives");
            }
            p.spec.blocks = blocks;
            p.spec.dataOffset = offset;
            p.spec.blocksPerDrive = perDrive;
            offset += perDrive;
            const auto sp = sparesByArray.find(p.key);
            if (sp != sparesByArray.end()) p.spec.spareDrives = sp->second;
            p.spec.signature = c.configurationSignature ^ (0x00010000u * (p.spec.number + 1u));

            LogicalDrive ld;
            ld.number = p.spec.number;
            const std::vector<std::uint8_t> image = BuildLogicalDriveConfig(c, p.spec);
            std::string why;
            if (!DecodeLogicalDriveConfig(c, image.data(), image.size(), ld.geometry, why)) {
                return r_.Fail(p.path, "internal: " + why);
            }
            ld.config.assign(image.begin(), image.begin() + 1024);
            ld.label = p.label;
            ld.exposed = p.exposed;
            const std::string& status = p.status;
            ld.unitStatus = status == "failed"             ? 1
                            : status == "interim-recovery" ? 3
                            : status == "recovering"       ? 5
                            : status == "expanding"        ? 10
                                                           : 0;
            ld.volumeId = Bytes16{0x60,
                                  0x0C,
                                  0x1A,
                                  0x00,
                                  0x5E,
                                  0x00,
                                  static_cast<std::uint8_t>(hw_->controllers.size() + 1),
                                  static_cast<std::uint8_t>(c.slot),
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  static_cast<std::uint8_t>(ld.number >> 8),
                                  static_cast<std::uint8_t>(ld.number)};
            ld.external = p.external;
            const std::string key = c.id + "&ld" + std::to_string(ld.number);
            if (!Partitions(*p.source, p.path, ld.data, ld.geometry.blockSize, ld.geometry.blocks,
                            key))
                return false;
            c.logicalDrives.emplace(ld.number, std::move(ld));
        }
        return true;
    }

    // ---- host bus adapters
    // ----------------------------------------------------------------------------

    bool Version(const json& j, const std::string& path, const char* key, std::uint16_t (&out)[4]) {
        std::string text;
        if (!r_.Text(j, path, key, text, false, 32)) return false;
        if (text.empty()) return true;
        std::uint64_t parts[4] = {};
        std::size_t n = 0, start = 0;
        while (n < 4) {
            const std::size_t dot = text.find('.', start);
            const std::string part =
                text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (!Reader::ParseNumber(part, parts[n]) || parts[n] > 0xFFFF) break;
            ++n;
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        if (n != 4 || text.find('.', start) != std::string::npos) {
            return r_.Fail(Reader::At(path, key),
                           "expected four dotted numbers such as \"2.10.0.4\"");
        }
        for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint16_t>(parts[i]);
        return true;
    }

    bool HbaDrive(const json& dj, const std::string& at, std::uint8_t adapterNo,
                  std::uint16_t serialNo, const std::string& adapterId, std::uint8_t phyCount,
                  std::set<std::uint8_t>& phys, std::vector<std::unique_ptr<Drive>>& into) {
        if (!r_.Object(
                dj, at,
                {"phy", "kind", "gb", "block", "rpm", "model", "serial", "firmware", "vendor",
                 "sasAddress", "failed", "temperature", "partitions", "comment"})) {
            return false;
        }
        auto d = std::make_unique<Drive>();
        if (!r_.Num(dj, at, "phy", d->phy, true, 0, phyCount - 1u)) return false;
        if (!phys.insert(d->phy).second)
            return r_.Fail(Reader::At(at, "phy"), "phy " + std::to_string(d->phy) + " is taken");
        d->location = "phy " + std::to_string(d->phy);
        d->index = serialNo;
        if (!DriveCommon(dj, at, *d, adapterNo, serialNo, adapterId)) return false;
        if (d->kind == DriveKind::NvmeSsd)
            return r_.Fail(Reader::At(at, "kind"), "an HBA takes SAS and SATA drives");
        pendingPartitions_.push_back(PendingPartitions{&dj, at, d.get()});
        into.push_back(std::move(d));
        return true;
    }

    bool HbaAt(const json& j, const std::string& path) {
        if (!r_.Object(
                j, path,
                {"id", "slot", "model", "serial", "firmware", "bios", "pci", "driver", "sasAddress",
                 "phys", "drives", "expanders", "uiNumber", "state", "comment"})) {
            return false;
        }
        auto h = std::make_unique<Hba>();
        const auto adapterNo = static_cast<std::uint8_t>(0x40 + hw_->hbas.size());
        if (!AdapterId(j, path, h->id) || !r_.Num(j, path, "slot", h->slot, false, 0, 0xFFFF) ||
            !r_.Text(j, path, "model", h->model, true, 32) ||
            !r_.Text(j, path, "serial", h->serial, true, 32) ||
            !Version(j, path, "firmware", h->firmware) || !Version(j, path, "bios", h->bios) ||
            !Pci(j, path, h->pci, true) ||
            !Driver(j, path, h->driver, "LSI_SAS2", "lsi_sas2.sys", "2.0.79.0") ||
            !r_.Num(j, path, "phys", h->phyCount, false, 1, 32)) {
            return false;
        }
        h->uiNumber = h->slot;
        if (!r_.Num(j, path, "uiNumber", h->uiNumber, false, 0, 0xFFFFFFFF) ||
            !State(j, path, h->state))
            return false;
        h->sasAddress = MakeSasAddress(adapterNo, 0, 0x01);
        std::string sas;
        if (!r_.Text(j, path, "sasAddress", sas, false)) return false;
        if (!sas.empty() && !ParseSasAddress(sas, h->sasAddress))
            return r_.Fail(Reader::At(path, "sasAddress"), "expected 16 hexadecimal digits");
        std::set<std::uint8_t> phys;
        std::uint16_t serialNo = 0;
        const json* drives = r_.Array(j, path, "drives");
        if (!drives) return false;
        for (std::size_t i = 0; i < drives->size(); ++i) {
            if (!HbaDrive((*drives)[i], Reader::At(Reader::At(path, "drives"), i), adapterNo,
                          serialNo++, h->id, h->phyCount, phys, h->drives)) {
                return false;
            }
        }
        const json* expanders = r_.Array(j, path, "expanders");
        if (!expanders) return false;
        for (std::size_t i = 0; i < expanders->size(); ++i) {
            const std::string at = Reader::At(Reader::At(path, "expanders"), i);
            const json& ej = (*expanders)[i];
            auto e = std::make_unique<Expander>();
            if (!r_.Object(ej, at,
                           {"id", "phy", "phys", "parent", "parentPhy", "fanout", "links",
                            "phyCount", "sasAddress", "sep", "drives", "comment"}) ||
                !r_.Text(ej, at, "id", e->id, false, 32) ||
                !r_.Num(ej, at, "phyCount", e->phyCount, false, 2, 64) ||
                !r_.Boolean(ej, at, "sep", e->sep) || !r_.Boolean(ej, at, "fanout", e->fanout) ||
                !r_.Text(ej, at, "parent", e->parent, false, 32)) {
                return false;
            }
            if (e->id.empty()) e->id = "exp" + std::to_string(i + 1);
            for (const auto& other : h->expanders) {
                if (other->id == e->id)
                    return r_.Fail(Reader::At(at, "id"),
                                   "expander \"" + e->id + "\" is listed twice");
            }
            // Uplink: one adapter phy, several (a wide port), or a phy of an earlier expander.
            std::set<std::uint8_t> expPhys{0};
            if (!e->parent.empty()) {
                Expander* parent = nullptr;
                for (auto& other : h->expanders) {
                    if (other->id == e->parent) parent = other.get();
                }
                if (!parent)
                    return r_.Fail(Reader::At(at, "parent"),
                                   "no earlier expander \"" + e->parent + "\"");
                if (r_.Has(ej, "phy") || r_.Has(ej, "phys"))
                    return r_.Fail(at, "a cascaded expander takes parent and parentPhy, not phy");
                if (!r_.Num(ej, at, "parentPhy", e->parentPhy, true, 0, parent->phyCount - 1u))
                    return false;
                if (!expanderPhys_[parent->id].insert(e->parentPhy).second) {
                    return r_.Fail(
                        Reader::At(at, "parentPhy"),
                        "phy " + std::to_string(e->parentPhy) + " of " + parent->id + " is taken");
                }
                e->phy = parent->adapterPhys.empty() ? parent->phy : parent->adapterPhys.front();
            } else {
                const json* wide = r_.Array(ej, at, "phys");
                if (!wide) return false;
                if (wide->empty()) {
                    if (!r_.Num(ej, at, "phy", e->phy, true, 0, h->phyCount - 1u)) return false;
                    e->adapterPhys.push_back(e->phy);
                } else {
                    for (std::size_t k = 0; k < wide->size(); ++k) {
                        const json wrap = {{"v", (*wide)[k]}};
                        std::uint8_t phy = 0;
                        if (!r_.Num(wrap, Reader::At(Reader::At(at, "phys"), k), "v", phy, true, 0,
                                    h->phyCount - 1u))
                            return false;
                        e->adapterPhys.push_back(phy);
                    }
                    e->phy = e->adapterPhys.front();
                }
                for (const std::uint8_t phy : e->adapterPhys) {
                    if (!phys.insert(phy).second)
                        return r_.Fail(at, "adapter phy " + std::to_string(phy) + " is taken");
                }
                for (std::uint8_t k = 0; k < e->UplinkCount(); ++k) expPhys.insert(k);
                if (e->UplinkCount() >= e->phyCount)
                    return r_.Fail(Reader::At(at, "phyCount"),
                                   "leaves no phy beyond the wide port");
            }
            e->sasAddress = MakeSasAddress(adapterNo, static_cast<std::uint16_t>(0x4000 + i), 0x30);
            if (!r_.Text(ej, at, "sasAddress", sas, false)) return false;
            if (r_.Has(ej, "sasAddress") && !ParseSasAddress(sas, e->sasAddress))
                return r_.Fail(Reader::At(at, "sasAddress"), "expected 16 hexadecimal digits");
            // The SEP sits on the expander's last (virtual) phy.
            if (e->sep) {
                e->sepPhy = static_cast<std::uint8_t>(e->phyCount - 1);
                expPhys.insert(e->sepPhy);
                e->sepSasAddress =
                    MakeSasAddress(adapterNo, static_cast<std::uint16_t>(0x4800 + i), 0x31);
                Enclosure& unit = e->sepUnit;
                unit.sep = true;
                unit.expanderCard = true;
                unit.bays = static_cast<std::uint8_t>(e->phyCount - e->UplinkCount() - 1);
                unit.fans = 0;
                unit.powerSupplies = 0;
                unit.model = "ZK EXPANDER SEP";
                unit.serial = e->id;
                unit.firmware = "0.10";
                unit.sasAddress = e->sepSasAddress;
            }
            const json* links = r_.Array(ej, at, "links");
            if (!links) return false;
            for (std::size_t k = 0; k < links->size(); ++k) {
                const std::string lat = Reader::At(Reader::At(at, "links"), k);
                std::uint8_t phy = 0;
                std::string to;
                if (!r_.Object((*links)[k], lat, {"phy", "expander"}) ||
                    !r_.Num((*links)[k], lat, "phy", phy, true, 0, e->phyCount - 1u) ||
                    !r_.Text((*links)[k], lat, "expander", to, true, 32)) {
                    return false;
                }
                if (!expPhys.insert(phy).second)
                    return r_.Fail(Reader::At(lat, "phy"),
                                   "phy " + std::to_string(phy) + " is taken");
                e->links.emplace_back(phy, to);
                linkChecks_.push_back({lat, h.get(), to});
            }
            auto& taken = expanderPhys_[e->id];
            taken.insert(expPhys.begin(), expPhys.end());
            const json* ed = r_.Array(ej, at, "drives");
            if (!ed) return false;
            for (std::size_t k = 0; k < ed->size(); ++k) {
                if (!HbaDrive((*ed)[k], Reader::At(Reader::At(at, "drives"), k), adapterNo,
                              serialNo++, h->id, e->phyCount, taken, e->drives)) {
                    return false;
                }
                e->drives.back()->location =
                    e->id + " phy " + std::to_string(e->drives.back()->phy);
            }
            h->expanders.push_back(std::move(e));
        }
        for (const LinkCheck& l : linkChecks_) {
            if (l.hba != h.get()) continue;
            bool found = false;
            for (const auto& e : h->expanders) found = found || e->id == l.to;
            if (!found)
                return r_.Fail(Reader::At(l.path, "expander"),
                               "no expander \"" + l.to + "\" on this adapter");
        }
        for (const PendingPartitions& pp : pendingPartitions_) {
            std::string unit;
            for (const auto& d : h->drives) {
                if (d.get() == pp.drive) unit = "phy" + std::to_string(d->phy);
            }
            for (const auto& e : h->expanders) {
                for (const auto& d : e->drives) {
                    if (d.get() == pp.drive) unit = e->id + "-phy" + std::to_string(d->phy);
                }
            }
            if (unit.empty()) continue;
            if (!Partitions(*pp.source, pp.path, pp.drive->media, pp.drive->blockSize,
                            pp.drive->blocks, h->id + "&" + unit)) {
                return false;
            }
        }
        pendingPartitions_.clear();
        hw_->hbas.push_back(std::move(h));
        return true;
    }

    // ---- NVMe
    // -----------------------------------------------------------------------------------------

    bool NvmeAt(const json& j, const std::string& path) {
        if (!r_.Object(j, path,
                       {"id", "slot", "model", "serial", "firmware", "pci", "driver", "temperature",
                        "percentageUsed", "gb", "block", "namespaces", "uiNumber", "partitions",
                        "comment"})) {
            return false;
        }
        auto n = std::make_unique<NvmeDevice>();
        n->firmware = "1.0.0";
        if (!AdapterId(j, path, n->id) || !r_.Num(j, path, "slot", n->slot, false, 0, 0xFFFF) ||
            !r_.Text(j, path, "model", n->model, true, 40) ||
            !r_.Text(j, path, "serial", n->serial, true, 20) ||
            !r_.Text(j, path, "firmware", n->firmware, false, 8) || !Pci(j, path, n->pci, true) ||
            !Driver(j, path, n->driver, "STORNVME", "stornvme.sys", "10.0.19041.1") ||
            !r_.Num(j, path, "temperature", n->temperature, false, 0, 100) ||
            !r_.Num(j, path, "percentageUsed", n->percentageUsed, false, 0, 255)) {
            return false;
        }
        n->uiNumber = n->slot;
        if (!r_.Num(j, path, "uiNumber", n->uiNumber, false, 0, 0xFFFFFFFF)) return false;
        auto addNamespace = [&](const json& nj, const std::string& at) {
            auto ns = std::make_unique<Namespace>();
            double gb = 0;
            if (!r_.Gigabytes(nj, at, "gb", gb, true) ||
                !r_.Num(nj, at, "block", ns->blockSize, false, 512, 4096))
                return false;
            if (ns->blockSize != 512 && ns->blockSize != 4096)
                return r_.Fail(Reader::At(at, "block"), "must be 512 or 4096");
            ns->blocks = static_cast<std::uint64_t>(std::floor(gb * 1e9 / ns->blockSize));
            ns->id = static_cast<std::uint32_t>(n->namespaces.size() + 1);
            if (!Partitions(nj, at, ns->media, ns->blockSize, ns->blocks,
                            n->id + "&ns" + std::to_string(ns->id)))
                return false;
            n->namespaces.push_back(std::move(ns));
            return true;
        };
        const json* namespaces = r_.Array(j, path, "namespaces");
        if (!namespaces) return false;
        if (r_.Has(j, "gb") && !namespaces->empty())
            return r_.Fail(Reader::At(path, "gb"), "give either gb or namespaces");
        if (r_.Has(j, "gb")) {
            if (!addNamespace(j, path)) return false;
        } else if (r_.Has(j, "block") || r_.Has(j, "partitions")) {
            return r_.Fail(path, "block and partitions belong with gb");
        }
        for (std::size_t i = 0; i < namespaces->size(); ++i) {
            const std::string at = Reader::At(Reader::At(path, "namespaces"), i);
            if (!r_.Object((*namespaces)[i], at, {"gb", "block", "partitions"}) ||
                !addNamespace((*namespaces)[i], at))
                return false;
        }
        if (n->namespaces.empty()) return r_.Fail(path, "an NVMe device needs gb or namespaces");
        hw_->nvme.push_back(std::move(n));
        return true;
    }

    // ---- adapter state, reported devices
    // ------------------------------------------------------------------

    bool State(const json& j, const std::string& path, AdapterState& state) {
        if (!r_.Has(j, "state")) return true;
        const std::string at = Reader::At(path, "state");
        const json& v = j["state"];
        std::string status = "ok";
        if (!r_.Object(v, at, {"status", "failureCode"}) ||
            !r_.Choice(v, at, "status", status,
                       {"ok", "failed", "offline", "poweroff", "unknown"}) ||
            !r_.Num(v, at, "failureCode", state.failureCode, false, 0, 0xFFFF)) {
            return false;
        }
        state.status = status == "ok"         ? 1
                       : status == "failed"   ? 2
                       : status == "offline"  ? 3
                       : status == "poweroff" ? 4
                                              : 0;
        return true;
    }

    bool Devices(const json& j, const std::string& path, Controller& c, std::uint16_t& nextIndex) {
        const json* devices = r_.Array(j, path, "devices");
        if (!devices) return false;
        for (std::size_t i = 0; i < devices->size(); ++i) {
            const std::string at = Reader::At(Reader::At(path, "devices"), i);
            const json& dj = (*devices)[i];
            ReportedDevice d;
            std::string kind;
            if (!r_.Object(dj, at,
                           {"kind", "index", "number", "type", "masked", "vendor", "model",
                            "serial", "firmware", "at", "sasAddress", "comment"}) ||
                !r_.Choice(dj, at, "kind", kind, {"tape", "expander", "controller", "other"})) {
                return false;
            }
            if (kind.empty())
                return r_.Fail(Reader::At(at, "kind"),
                               "missing (tape, expander, controller, other)");
            d.kind = kind == "tape"         ? ReportedDevice::Kind::Tape
                     : kind == "expander"   ? ReportedDevice::Kind::Expander
                     : kind == "controller" ? ReportedDevice::Kind::ExternalController
                                            : ReportedDevice::Kind::Other;
            if (!r_.Num(dj, at, "number", d.number, false, 0, 255) ||
                !r_.Num(dj, at, "type", d.deviceType, false, 0, 255) ||
                !r_.Boolean(dj, at, "masked", d.masked)) {
                return false;
            }
            if (d.kind != ReportedDevice::Kind::ExternalController) {
                // An external controller is addressed by its entry number, not by a device index.
                d.index = nextIndex;
                if (!r_.Num(dj, at, "index", d.index, false, 0, 0xFEFF)) return false;
                if (c.DriveByIndex(d.index) || c.SepByIndex(d.index))
                    return r_.Fail(Reader::At(at, "index"), "index used by a drive or SEP");
                for (const ReportedDevice& other : c.devices) {
                    if (other.kind != ReportedDevice::Kind::ExternalController &&
                        other.index == d.index) {
                        return r_.Fail(Reader::At(at, "index"), "index used by another device");
                    }
                }
                nextIndex = static_cast<std::uint16_t>(std::max<int>(nextIndex, d.index + 1));
            }
            if (!TapeIdentity(dj, at, c, d)) return false;
            c.devices.push_back(d);
        }
        return true;
    }

    // A tape's inquiry identity and location (only tapes take them).
    bool TapeIdentity(const json& dj, const std::string& at, const Controller& c,
                      ReportedDevice& d) {
        const bool tape = d.kind == ReportedDevice::Kind::Tape;
        for (const char* key : {"vendor", "model", "serial", "firmware", "at", "sasAddress"}) {
            if (!tape && r_.Has(dj, key))
                return r_.Fail(Reader::At(at, key), "only a tape takes it");
        }
        if (!tape) return true;
        d.vendor = "ZEKTRA";
        d.model = "ZL TAPE 9";
        d.firmware = "T100";
        d.serial = Upper(c.id).substr(0, 6) + "T" + std::to_string(10000 + d.index).substr(1);
        if (!r_.Text(dj, at, "vendor", d.vendor, false, 8) ||
            !r_.Text(dj, at, "model", d.model, false, 16) ||
            !r_.Text(dj, at, "serial", d.serial, false, 20) ||
            !r_.Text(dj, at, "firmware", d.firmware, false, 4)) {
            return false;
        }
        std::string location;
        if (!r_.Text(dj, at, "at", location, false, 32)) return false;
        if (!location.empty()) {
            Drive where;
            if (!ParseBay(location, where))
                return r_.Fail(Reader::At(at, "at"),
                               "expected \"<port>:<box>:<bay>\" such as \"1I:1:3\"");
            d.port = where.port;
            d.box = where.box;
            d.bay = where.bay;
        }
        if (std::all_of(d.sasAddress.begin(), d.sasAddress.end(),
                        [](std::uint8_t b) { return b == 0; })) {
            d.sasAddress = MakeSasAddress(static_cast<std::uint8_t>(hw_->controllers.size() + 1),
                                          static_cast<std::uint16_t>(0x8800 + d.index), 0x10);
        }
        std::string sas;
        if (!r_.Text(dj, at, "sasAddress", sas, false)) return false;
        if (!sas.empty() && !ParseSasAddress(sas, d.sasAddress))
            return r_.Fail(Reader::At(at, "sasAddress"), "expected 16 hexadecimal digits");
        return true;
    }

    // ---- partitions and volumes
    // ------------------------------------------------------------------------

    static bool ParseGuid(const std::string& text, std::uint8_t out[16]) {
        std::string hex;
        for (char ch : text) {
            if (ch != '{' && ch != '}' && ch != '-') hex += ch;
        }
        if (hex.size() != 32) return false;
        std::uint8_t b[16];
        for (int i = 0; i < 16; ++i) {
            std::uint64_t v = 0;
            if (!Reader::ParseNumber("0x" + hex.substr(2 * i, 2), v)) return false;
            b[i] = static_cast<std::uint8_t>(v);
        }
        // Text order to memory order: the first three groups are little-endian.
        const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
        for (int i = 0; i < 16; ++i) out[i] = b[order[i]];
        return true;
    }

    static void Le32At(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    static void Le64At(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

    // Writes an MBR or GPT partition table to the disk's media; partitions with "mount" become
    // volumes. `key` is the disk's "<adapter>&<unit>".
    bool Partitions(const json& owner, const std::string& path, BlockStore& media,
                    std::uint32_t blockSize, std::uint64_t blocks, const std::string& key) {
        diskKeys_.insert(key);
        if (!r_.Has(owner, "partitions")) return true;
        const std::string at = Reader::At(path, "partitions");
        const json& pj = owner["partitions"];
        std::string style = "raw";
        if (!r_.Object(pj, at, {"style", "entries", "comment"}) ||
            !r_.Choice(pj, at, "style", style, {"mbr", "gpt", "raw"})) {
            return false;
        }
        if (style.empty()) style = "raw";
        const json* entries = r_.Array(pj, at, "entries");
        if (!entries) return false;
        if (style == "raw") {
            if (!entries->empty())
                return r_.Fail(Reader::At(at, "entries"), "a raw disk has no partitions");
            return true;
        }
        const bool gpt = style == "gpt";
        if (!gpt && entries->size() > 4)
            return r_.Fail(Reader::At(at, "entries"), "an MBR holds at most 4 partitions");
        if (entries->size() > 128)
            return r_.Fail(Reader::At(at, "entries"), "at most 128 partitions");
        const std::uint64_t mib = 1024 * 1024 / blockSize;
        const std::uint64_t firstUsable = gpt ? 2 + (128 * 128 + blockSize - 1) / blockSize : 1;
        const std::uint64_t lastUsable = gpt ? blocks - firstUsable : blocks - 1;
        std::uint64_t next = mib;
        std::vector<std::uint8_t> mbr(blockSize, 0);
        std::vector<std::uint8_t> table(128 * 128, 0);
        const std::uint32_t diskTag = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size())));
        for (std::size_t i = 0; i < entries->size(); ++i) {
            const std::string eat = Reader::At(Reader::At(at, "entries"), i);
            const json& ej = (*entries)[i];
            if (!r_.Object(ej, eat, {"mib", "start", "type", "name", "mount", "comment"}))
                return false;
            std::uint64_t sizeMib = 0, startMib = next / mib;
            if (!r_.Number(ej, eat, "mib", sizeMib, true, 0, 1ull << 32) ||
                !r_.Number(ej, eat, "start", startMib, false, 0, 1ull << 32)) {
                return false;
            }
            const std::uint64_t first = startMib * mib;
            const std::uint64_t count = sizeMib * mib;
            if (first < firstUsable || first + count - (count ? 1 : 0) > lastUsable) {
                return r_.Fail(eat, "does not fit on the disk");
            }
            next = first + count;
            std::string type = "basic", name;
            if (!r_.Text(ej, eat, "type", type, false, 40) ||
                !r_.Text(ej, eat, "name", name, false, 36))
                return false;
            if (gpt) {
                std::uint8_t guid[16];
                static const std::map<std::string, std::string> kGptTypes = {
                    {"basic", "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"},
                    {"ldm", "AF9B60A0-1431-4F62-BC68-3311714A69AD"},
                    {"msr", "E3C9E316-0B5C-4DB8-817D-F92DF00215AE"},
                    {"efi", "C12A7328-F81F-11D2-BA4B-00A0C93EC93B"}};
                const auto alias = kGptTypes.find(type);
                if (!ParseGuid(alias != kGptTypes.end() ? alias->second : type, guid)) {
                    return r_.Fail(Reader::At(eat, "type"),
                                   "expected basic, ldm, msr, efi or a GUID");
                }
                std::vector<std::uint8_t>::iterator e =
                    table.begin() + static_cast<std::ptrdiff_t>(128 * i);
                std::copy(guid, guid + 16, e);
                // Invented partition identifiers: the disk's tag and the partition's number.
                std::uint8_t id[16] = {0x5A, 0x1D, 0x00, 0x00, 0, 0, 0x00, 0x40,
                                       0x80, 0,    0,    0,    0, 0, 0,    0};
                for (int k = 0; k < 4; ++k)
                    id[10 + k] = static_cast<std::uint8_t>(diskTag >> (8 * k));
                id[15] = static_cast<std::uint8_t>(i + 1);
                std::copy(id, id + 16, e + 16);
                std::vector<std::uint8_t> tmp(128, 0);
                Le64At(tmp, 32, first);
                Le64At(tmp, 40, first + count - 1);  // inclusive; a length of 0 reads back as 0
                for (std::size_t k = 0; k < name.size() && k < 36; ++k)
                    tmp[56 + 2 * k] = static_cast<std::uint8_t>(name[k]);
                std::copy(tmp.begin() + 32, tmp.end(), e + 32);
            } else {
                std::uint64_t code = 0;
                if (type == "basic")
                    code = 0x07;
                else if (type == "ldm")
                    code = 0x42;
                else if (type == "efi")
                    code = 0xEF;
                else if (!Reader::ParseNumber(type, code) || code == 0 || code > 0xFF ||
                         code == 0xEE) {
                    return r_.Fail(Reader::At(eat, "type"),
                                   "expected basic, ldm, efi or a partition type byte");
                }
                if (first > 0xFFFFFFFFu || count > 0xFFFFFFFFu)
                    return r_.Fail(eat, "beyond what an MBR addresses");
                const std::size_t e = 446 + 16 * i;
                mbr[e + 4] = static_cast<std::uint8_t>(code);
                Le32At(mbr, e + 8, static_cast<std::uint32_t>(first));
                Le32At(mbr, e + 12, static_cast<std::uint32_t>(count));
            }
            if (r_.Has(ej, "mount")) {
                Volume v;
                if (!MountList(ej, eat, v.mountPoints)) return false;
                v.extents.push_back(VolumeExtent{key, first * blockSize, count * blockSize});
                AddVolume(std::move(v));
            }
        }
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        Le32At(mbr, 440, diskTag);
        if (gpt) {
            // Protective MBR, header at block 1, entries from block 2.
            mbr[446 + 4] = 0xEE;
            Le32At(mbr, 446 + 8, 1);
            Le32At(mbr, 446 + 12,
                   static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks - 1, 0xFFFFFFFFu)));
            std::vector<std::uint8_t> header(blockSize, 0);
            std::memcpy(header.data(), "EFI PART", 8);
            Le32At(header, 8, 0x00010000);
            Le32At(header, 12, 92);
            Le64At(header, 24, 1);
            Le64At(header, 32, blocks - 1);
            Le64At(header, 40, firstUsable);
            Le64At(header, 48, lastUsable);
            for (int k = 0; k < 4; ++k)
                header[56 + k] = static_cast<std::uint8_t>(diskTag >> (8 * k));
            Le64At(header, 72, 2);
            Le32At(header, 80, 128);
            Le32At(header, 84, 128);
            Le32At(header, 88,
                   static_cast<std::uint32_t>(
                       crc32(0, table.data(), static_cast<uInt>(table.size()))));
            Le32At(header, 16, static_cast<std::uint32_t>(crc32(0, header.data(), 92)));
            media.Write(blockSize, header.size(), header.data());
            media.Write(2ull * blockSize, table.size(), table.data());
            // The backup: the entries just below the last block, the header (pointing back at block
            // 1) in the last block.
            std::vector<std::uint8_t> backup = header;
            const std::uint64_t backupEntries = lastUsable + 1;
            Le64At(backup, 24, blocks - 1);
            Le64At(backup, 32, 1);
            Le64At(backup, 72, backupEntries);
            Le32At(backup, 16, 0);
            Le32At(backup, 16, static_cast<std::uint32_t>(crc32(0, backup.data(), 92)));
            media.Write(backupEntries * blockSize, table.size(), table.data());
            media.Write((blocks - 1) * blockSize, backup.size(), backup.data());
        }
        media.Write(0, mbr.size(), mbr.data());
        return true;
    }

    bool MountList(const json& j, const std::string& path, std::vector<std::string>& out) {
        const json* mounts = r_.Array(j, path, "mount");
        if (!mounts) return false;
        for (std::size_t k = 0; k < mounts->size(); ++k) {
            const json wrap = {{"v", (*mounts)[k]}};
            std::string m;
            if (!r_.Text(wrap, Reader::At(Reader::At(path, "mount"), k), "v", m, true, 260))
                return false;
            out.push_back(m);
        }
        return true;
    }

    void AddVolume(Volume v) {
        char name[80];
        std::snprintf(name, sizeof name, "\\\\?\\Volume{5a1d0000-0000-4000-8000-%012zx}\\",
                      hw_->volumes.size() + 1);
        v.name = name;
        hw_->volumes.push_back(std::move(v));
    }

    // A volume laid over extents of one or more disks (a spanned or dynamic volume).
    bool VolumeAt(const json& j, const std::string& path) {
        if (!r_.Object(j, path, {"mount", "extents", "comment"})) return false;
        Volume v;
        if (!MountList(j, path, v.mountPoints)) return false;
        const json* extents = r_.Array(j, path, "extents");
        if (!extents) return false;
        if (extents->empty())
            return r_.Fail(Reader::At(path, "extents"), "a volume needs at least one extent");
        for (std::size_t i = 0; i < extents->size(); ++i) {
            const std::string at = Reader::At(Reader::At(path, "extents"), i);
            const json& ej = (*extents)[i];
            VolumeExtent e;
            std::uint64_t start = 0, mib = 0;
            if (!r_.Object(ej, at, {"disk", "startMib", "mib"}) ||
                !r_.Text(ej, at, "disk", e.diskKey, true, 80) ||
                !r_.Number(ej, at, "startMib", start, true, 0, 1ull << 32) ||
                !r_.Number(ej, at, "mib", mib, true, 1, 1ull << 32)) {
                return false;
            }
            if (!diskKeys_.count(e.diskKey))
                return r_.Fail(Reader::At(at, "disk"),
                               "no disk \"" + e.diskKey + "\" (use <adapter>&<unit>)");
            e.offset = start << 20;
            e.length = mib << 20;
            v.extents.push_back(e);
        }
        AddVolume(std::move(v));
        return true;
    }

    // ---- other adapters
    // ----------------------------------------------------------------------------------

    bool OtherAt(const json& j, const std::string& path) {
        if (!r_.Object(j, path,
                       {"id", "hardwareIds", "pci", "driver", "description", "location", "uiNumber",
                        "ideChannels", "disks", "comment"})) {
            return false;
        }
        auto o = std::make_unique<OtherAdapter>();
        const auto adapterNo = static_cast<std::uint8_t>(0x80 + hw_->others.size());
        if (!AdapterId(j, path, o->id) || !Pci(j, path, o->pci, false) ||
            !Driver(j, path, o->driver, "ZKSTOR", "zkstor.sys", "1.0.0.0") ||
            !r_.Text(j, path, "description", o->description, false, 128) ||
            !r_.Text(j, path, "location", o->location, false, 128) ||
            !r_.Num(j, path, "uiNumber", o->uiNumber, false, 0, 0xFFFFFFFF) ||
            !r_.Num(j, path, "ideChannels", o->ideChannels, false, 0, 4)) {
            return false;
        }
        o->pciDevice = r_.Has(j, "pci");
        if (o->description.empty())
            o->description =
                o->ideChannels ? "Standard Dual Channel PCI IDE Controller" : "Storage Adapter";
        const json* ids = r_.Array(j, path, "hardwareIds");
        if (!ids) return false;
        for (std::size_t i = 0; i < ids->size(); ++i) {
            const json wrap = {{"v", (*ids)[i]}};
            std::string id;
            if (!r_.Text(wrap, Reader::At(Reader::At(path, "hardwareIds"), i), "v", id, true, 200))
                return false;
            o->hardwareIds.push_back(id);
        }
        if (o->hardwareIds.empty() && !o->pciDevice)
            return r_.Fail(path, "give pci or hardwareIds");
        const json* disks = r_.Array(j, path, "disks");
        if (!disks) return false;
        std::map<std::uint8_t, int> perChannel;
        for (std::size_t i = 0; i < disks->size(); ++i) {
            const std::string at = Reader::At(Reader::At(path, "disks"), i);
            const json& dj = (*disks)[i];
            if (!r_.Object(dj, at,
                           {"channel", "kind", "gb", "block", "rpm", "model", "serial", "firmware",
                            "vendor", "partitions", "comment"})) {
                return false;
            }
            auto d = std::make_unique<Drive>();
            if (o->ideChannels) {
                if (!r_.Num(dj, at, "channel", d->phy, true, 0, o->ideChannels - 1u)) return false;
            } else if (r_.Has(dj, "channel")) {
                return r_.Fail(Reader::At(at, "channel"), "only an IDE controller has channels");
            }
            if (!DriveCommon(dj, at, *d, adapterNo, static_cast<std::uint16_t>(i), o->id))
                return false;
            d->index = static_cast<std::uint16_t>(o->ideChannels ? perChannel[d->phy]++
                                                                 : static_cast<int>(i));
            d->location =
                o->ideChannels ? "channel " + std::to_string(d->phy) : "disk " + std::to_string(i);
            const std::string unit =
                o->ideChannels ? "ch" + std::to_string(d->phy) + "-" + std::to_string(d->index)
                               : "d" + std::to_string(i);
            if (!Partitions(dj, at, d->media, d->blockSize, d->blocks, o->id + "&" + unit))
                return false;
            o->disks.push_back(std::move(d));
        }
        hw_->others.push_back(std::move(o));
        return true;
    }

    // ---- the system ROM
    // ------------------------------------------------------------------------------------

    bool Rom(const json& root) {
        if (!r_.Has(root, "rom")) {
            // A plain machine: diskette, optical drive, the first controller's disks, USB, network
            // boot.
            std::uint8_t bus = 0, dev = 0, fn = 0;
            if (!hw_->controllers.empty()) {
                bus = hw_->controllers.front()->pci.bus;
                dev = hw_->controllers.front()->pci.deviceNumber;
                fn = hw_->controllers.front()->pci.function;
            }
            hw_->ipl = {{0x0001, 0, 0, 0, "Diskette Drive (A:)"},
                        {0x0003, 0, 0, 0, "CD-ROM/DVD"},
                        {0x0002, bus, dev, fn, "Hard Drive C: (see Boot Controller Order)"},
                        {0x0005, 0, 0, 0, "USB Drive Key"},
                        {0x0006, 2, 0, 0, "Embedded NIC Port 1 PXE"}};
            return true;
        }
        const std::string at = "/rom";
        const json& rj = root["rom"];
        if (!r_.Object(rj, at, {"ipl", "signature", "comment"}) ||
            !r_.Boolean(rj, at, "signature", hw_->iplSignature)) {
            return false;
        }
        const json* ipl = r_.Array(rj, at, "ipl");
        if (!ipl) return false;
        if (ipl->size() > 64) return r_.Fail(Reader::At(at, "ipl"), "at most 64 entries");
        for (std::size_t i = 0; i < ipl->size(); ++i) {
            const std::string eat = Reader::At(Reader::At(at, "ipl"), i);
            const json& ej = (*ipl)[i];
            IplEntry e;
            if (!r_.Object(ej, eat, {"type", "bus", "device", "function", "description"}) ||
                !r_.Num(ej, eat, "type", e.type, true, 0, 0xFFFF) ||
                !r_.Num(ej, eat, "bus", e.bus, false, 0, 255) ||
                !r_.Num(ej, eat, "device", e.device, false, 0, 31) ||
                !r_.Num(ej, eat, "function", e.function, false, 0, 3) ||
                !r_.Text(ej, eat, "description", e.description, false, 64)) {
                return false;
            }
            hw_->ipl.push_back(e);
        }
        return true;
    }

    // ---- the SMBIOS table
    // ------------------------------------------------------------------------------

    bool Smbios(const json& root) {
        if (!r_.Has(root, "smbios")) return true;
        const std::string at = "/smbios";
        const json& sj = root["smbios"];
        SmbiosInfo& info = hw_->smbios;
        std::string version;
        if (!r_.Object(sj, at,
                       {"present", "version", "bios", "system", "processors", "slots",
                        "fillerBytes", "comment"}) ||
            !r_.Boolean(sj, at, "present", info.present) ||
            !r_.Text(sj, at, "version", version, false, 7) ||
            !r_.Num(sj, at, "processors", info.processors, false, 0, 64) ||
            !r_.Num(sj, at, "fillerBytes", info.fillerBytes, false, 0, 1u << 20)) {
            return false;
        }
        if (!version.empty()) {
            const std::size_t dot = version.find('.');
            std::uint64_t major = 0, minor = 0;
            if (dot == std::string::npos || !Reader::ParseNumber(version.substr(0, dot), major) ||
                !Reader::ParseNumber(version.substr(dot + 1), minor) || major > 255 ||
                minor > 255) {
                return r_.Fail(Reader::At(at, "version"),
                               "expected \"<major>.<minor>\" such as \"3.2\"");
            }
            info.major = static_cast<std::uint8_t>(major);
            info.minor = static_cast<std::uint8_t>(minor);
        }
        if (r_.Has(sj, "bios")) {
            const std::string bat = Reader::At(at, "bios");
            const json& bj = sj["bios"];
            if (!r_.Object(bj, bat, {"vendor", "version", "date"}) ||
                !r_.Text(bj, bat, "vendor", info.biosVendor, false, 64) ||
                !r_.Text(bj, bat, "version", info.biosVersion, false, 64) ||
                !r_.Text(bj, bat, "date", info.biosDate, false, 64)) {
                return false;
            }
        }
        if (r_.Has(sj, "system")) {
            const std::string sat = Reader::At(at, "system");
            const json& yj = sj["system"];
            if (!r_.Object(
                    yj, sat,
                    {"manufacturer", "product", "version", "serial", "sku", "family", "legacy"}) ||
                !r_.Text(yj, sat, "manufacturer", info.manufacturer, false, 64) ||
                !r_.Text(yj, sat, "product", info.product, false, 64) ||
                !r_.Text(yj, sat, "version", info.version, false, 64) ||
                !r_.Text(yj, sat, "serial", info.serial, false, 64) ||
                !r_.Text(yj, sat, "sku", info.sku, false, 64) ||
                !r_.Text(yj, sat, "family", info.family, false, 64) ||
                !r_.Boolean(yj, sat, "legacy", info.legacySystemInfo)) {
                return false;
            }
        }
        if (!r_.Has(sj, "slots")) return true;
        const json* slots = r_.Array(sj, at, "slots");
        if (!slots) return false;
        if (slots->size() > 200) return r_.Fail(Reader::At(at, "slots"), "at most 200 slots");
        info.slotsConfigured = true;
        for (std::size_t i = 0; i < slots->size(); ++i) {
            const std::string sat = Reader::At(Reader::At(at, "slots"), i);
            const json& slot = (*slots)[i];
            SmbiosSlot s;
            std::uint8_t device = 0, function = 0;
            if (!r_.Object(slot, sat,
                           {"designation", "type", "usage", "id", "segment", "bus", "device",
                            "function"}) ||
                !r_.Text(slot, sat, "designation", s.designation, false, 64) ||
                !r_.Num(slot, sat, "type", s.type, false, 0, 255) ||
                !r_.Num(slot, sat, "usage", s.usage, false, 0, 255) ||
                !r_.Num(slot, sat, "id", s.id, false, 0, 0xFFFF) ||
                !r_.Num(slot, sat, "segment", s.segment, false, 0, 0xFFFF) ||
                !r_.Num(slot, sat, "bus", s.bus, false, 0, 255) ||
                !r_.Num(slot, sat, "device", device, false, 0, 31) ||
                !r_.Num(slot, sat, "function", function, false, 0, 7)) {
                return false;
            }
            s.deviceFunction = static_cast<std::uint8_t>((device << 3) | function);
            info.slots.push_back(s);
        }
        return true;
    }

    // ---- faults
    // ---------------------------------------------------------------------------------------

    bool FaultAt(const json& j, const std::string& path) {
        if (!r_.Object(j, path,
                       {"action", "status", "adapter", "controller", "path", "bmic", "opcode",
                        "scsi", "ioctl", "writesOnly", "after", "times", "error", "sense",
                        "commandStatus", "bytes", "comment"})) {
            return false;
        }
        FaultRule f;
        std::string action;
        const char* actionKey = r_.Has(j, "action") ? "action" : "status";
        if (!r_.Choice(j, path, actionKey, action,
                       {"open", "error", "busy", "reject", "check", "command-status", "short",
                        "shrink"})) {
            return false;
        }
        if (action.empty())
            return r_.Fail(
                Reader::At(path, "action"),
                "missing (open, error, busy, reject, check, command-status, short, shrink)");
        std::string adapter;
        if (!r_.Text(j, path, r_.Has(j, "adapter") ? "adapter" : "controller", adapter, false, 32))
            return false;
        if (!adapter.empty() && !ids_.count(adapter))
            return r_.Fail(path, "no adapter \"" + adapter + "\"");
        f.adapter = adapter;
        if (!r_.Text(j, path, "path", f.path, false)) return false;
        const char* bmicKey = r_.Has(j, "bmic") ? "bmic" : "opcode";
        if (r_.Has(j, bmicKey)) {
            std::uint8_t op = 0;
            if (!r_.Num(j, path, bmicKey, op, true, 0, 255)) return false;
            f.bmicOpcode = op;
        }
        if (r_.Has(j, "scsi")) {
            std::uint8_t op = 0;
            if (!r_.Num(j, path, "scsi", op, true, 0, 255)) return false;
            f.scsiOpcode = op;
        }
        if (r_.Has(j, "ioctl")) {
            std::uint32_t code = 0;
            if (!r_.Num(j, path, "ioctl", code, true, 0, 0xFFFFFFFF)) return false;
            f.ioctl = code;
        }
        if (!r_.Boolean(j, path, "writesOnly", f.stateChangingOnly) ||
            !r_.Num(j, path, "after", f.after, false, 0, 1u << 30)) {
            return false;
        }
        f.times = action == "reject" || action == "shrink" ? 0 : 1;
        if (!r_.Num(j, path, "times", f.times, false, 0, 1u << 30)) return false;
        if (action == "open") {
            f.action = FaultAction::FailOpen;
            f.error = Platform::kErrorFileNotFound;
            if (!r_.Num(j, path, "error", f.error, false, 1, 0xFFFF)) return false;
        } else if (action == "error" || action == "busy") {
            f.action = FaultAction::IoError;
            f.error = action == "busy" ? Platform::kErrorBusy : Platform::kErrorIoDevice;
            if (!r_.Num(j, path, "error", f.error, false, 1, 0xFFFF)) return false;
        } else if (action == "reject") {
            f.action = FaultAction::Reject;
        } else if (action == "check") {
            f.action = FaultAction::CheckCondition;
            const auto it = j.find("sense");
            const std::string at = Reader::At(path, "sense");
            if (it == j.end() || !it->is_array() || it->size() != 3)
                return r_.Fail(at, "expected [key, asc, ascq]");
            std::uint8_t values[3] = {};
            for (std::size_t k = 0; k < 3; ++k) {
                const json wrap = {{"v", (*it)[k]}};
                if (!r_.Num(wrap, Reader::At(at, k), "v", values[k], true, 0, k == 0 ? 15 : 255))
                    return false;
            }
            f.senseKey = values[0];
            f.asc = values[1];
            f.ascq = values[2];
        } else if (action == "command-status") {
            f.action = FaultAction::CommandStatus;
            if (!r_.Num(j, path, "commandStatus", f.commandStatus, true, 1, 0xFFFF)) return false;
        } else {
            f.action = action == "short" ? FaultAction::ShortReply : FaultAction::ShrinkingReply;
            if (!r_.Num(j, path, "bytes", f.bytes, true, action == "short" ? 0 : 1, 1u << 24))
                return false;
        }
        faults_.push_back(std::move(f));
        return true;
    }

    struct PendingPartitions {
        const json* source;
        std::string path;
        Drive* drive;
    };
    struct LinkCheck {
        std::string path;
        const Hba* hba;
        std::string to;
    };

    Reader r_;
    std::unique_ptr<Hardware> hw_;
    std::vector<PendingPartitions> pendingPartitions_;
    std::vector<LinkCheck> linkChecks_;
    std::map<std::string, std::set<std::uint8_t>> expanderPhys_;
    std::set<std::string> diskKeys_;
    std::vector<FaultRule> faults_;
    std::set<std::string> ids_;
};

}  // namespace

CompiledConfiguration CompileConfiguration(const std::string& text, const std::string& source) {
    try {
        Compiler compiler(source);
        return compiler.Run(text);
    } catch (const std::exception& e) {
        // The JSON library's own errors (a wrong type slipping past a check) and allocation
        // failures.
        CompiledConfiguration out;
        out.error = source + ": /: cannot be read (" + e.what() + ")";
        return out;
    }
}

CompiledConfiguration CompileConfigurationFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        CompiledConfiguration out;
        out.error = path + ": cannot be opened";
        return out;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        CompiledConfiguration out;
        out.error = path + ": cannot be read";
        return out;
    }
    return CompileConfiguration(text.str(), path);
}

}  // namespace sim
