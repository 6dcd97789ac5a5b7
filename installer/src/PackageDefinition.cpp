// The package files: finding and reading the descriptor cp*.xml (zkt_package) and install.xml
// (zkt_install). dependency.xml is read by the model check (SystemChecks.cpp).
#include <cstdint>

#include "installer/src/BaseComponent.h"
#include "installer/src/SystemAccess.h"
#include "installer/winhost/WinHost.h"

namespace {

// _wtoi / wcstoul: blanks, an optional sign, decimal digits; stops at the first other character.
long long ParseDecimal(const char16_t* text) {
    if (text == nullptr) return 0;
    while (*text == u' ' || *text == u'\t') ++text;
    bool negative = false;
    if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
    long long value = 0;
    // Saturates just above the 32-bit range; the callers cut it.
    for (; *text >= u'0' && *text <= u'9'; ++text)
        if (value <= 0xFFFFFFFFLL) value = value * 10 + (*text - u'0');
    return negative ? -value : value;
}

std::int32_t SignedAttribute(const CZktXMLNode* node, const char16_t* name, std::int32_t fallback) {
    const char16_t* text = node->Attribute(name);
    if (text == nullptr) return fallback;
    const long long v = ParseDecimal(text);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(v);
}

std::uint32_t UnsignedAttribute(const CZktXMLNode* node, const char16_t* name,
                                std::uint32_t fallback) {
    const char16_t* text = node->Attribute(name);
    if (text == nullptr) return fallback;
    const long long v = ParseDecimal(text);
    if (v > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(v);  // a negative number wraps, as wcstoul's does
}

CStr Cut(CStr text, std::size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

}  // namespace

std::uint32_t EditionMask(const char16_t* text) {
    CStr edition(text);
    edition.MakeLower();
    static const struct {
        const char16_t* text;
        std::uint32_t mask;
    } kEditions[] = {
        {u"", 0xFFFF},         {u"srvr", 0xFF05},   {u"core", 0xFF0A},  {u"r2", 0xFF0C},
        {u"r2srvr", 0xFF04},   {u"r2core", 0xFF08}, {u"dc", 0x040F},    {u"ebs", 0x0206},
        {u"dcsrvr", 0x0405},   {u"dccore", 0x040A}, {u"dcr2", 0x040C},  {u"dcr2srvr", 0x0404},
        {u"dcr2core", 0x0408}, {u"sbs", 0x0205},    {u"sbsr2", 0x0204}, {u"ebsr2", 0x0207},
    };
    for (const auto& e : kEditions)
        if (edition == e.text) return e.mask;
    return 0;
}

int CBaseComponent::LocatePackageDefinition(char16_t* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    for (const WinHost::Text& name : WinHost::Current().files.FindFiles(u"cp*.xml")) {
        CZktXMLReader reader;
        if (reader.Load(CStr(name).Text()) != 0) continue;
        if (reader.FindChild(nullptr, u"zkt_package") == nullptr) continue;
        CopyBounded(buffer, capacity, name);
        return 1;
    }
    return 0;
}

int CBaseComponent::ReadPackageDefinition(const char16_t* fileName) {
    if (fileName == nullptr || *fileName == 0) return 4;
    if (descriptor_) return 1;
    descriptor_ = std::make_unique<CZktXMLReader>();
    const int loaded = descriptor_->Load(fileName);
    if (loaded != 0) return loaded;
    if (!descriptor_->IsLoaded()) return 3;
    CZktXMLReader& xml = *descriptor_;
    CZktXMLNode* package = xml.FindChild(nullptr, u"zkt_package");
    if (package == nullptr) return 0;

    if (const CZktXMLNode* filename = xml.FindChild(package, u"filename")) {
        const CStr text = Cut(CStr(filename->FirstText()), 127);
        packageFileName_ = text.size() < 4 ? CStr() : CStr(text.substr(0, text.size() - 4));
    }

    WinHost::Process& process = WinHost::Current().process;
    if (const CZktXMLNode* keys = xml.FindChild(package, u"sw_keys")) {
        CStr keyName;
        for (CZktXMLNode* block = xml.FindChild(keys, u"sw_keys_and"); block;
             block = block->NextNamedSibling()) {
            const CZktXMLNode* key = xml.FindChild(block, u"sw_key");
            if (key == nullptr) continue;
            if (const char16_t* name = key->Attribute(u"name")) keyName = name;
            Log(kLogVerbose, kUnitPkgDef, __LINE__, u"    - filename %s\r\n", keyName);
            const CZktXMLNode* expected = xml.FindChild(key, u"sw_key_expectedpath");
            const char16_t* directory = expected ? expected->FirstText() : nullptr;
            CStr path;
            if (directory) {
                CStr joined(directory);
                if (joined.empty() || joined.back() != u'\\') joined += u"\\";
                joined += keyName;
                path = Cut(process.ExpandVariables(joined), 259);
                Log(kLogVerbose, kUnitPkgDef, __LINE__, u"    - sw_key_expectedpath %s\r\n", path);
                if (targetFile_.empty()) targetFile_ = path;
                if (FileExists(path.Text())) {
                    targetFile_ = path;
                    Log(kLogVerbose, kUnitPkgDef, __LINE__, u"    - m_sTargetFile %s\r\n",
                        targetFile_);
                    break;
                }
            }
            Log(kLogVerbose, kUnitPkgDef, __LINE__, u"    - Driver path from component xml %s\r\n",
                path);
            CStr found;
            if (ServiceManager().FindDriverPathInServices(keyName.Text(), found)) {
                targetFile_ = found;
                Log(kLogVerbose, kUnitPkgDef, __LINE__,
                    u"    - Driver path from service control manager database %s\r\n", found);
                break;
            }
            Log(kLogVerbose, kUnitPkgDef, __LINE__,
                u"    - Driver path not found in service control manager database %s\r\n",
                targetFile_);
        }
    }

    if (const CZktXMLNode* installation = xml.FindChild(package, u"installation")) {
        if (const CZktXMLNode* install = xml.FindChild(installation, u"install")) {
            if (const CZktXMLNode* caps = xml.FindChild(install, u"install_caps"))
                if (const char16_t* silent = caps->Attribute(u"silent"))
                    silent_ = CStr(silent).CompareNoCase(u"yes") == 0 ? 1 : 0;
            if (const CZktXMLNode* reboot = xml.FindChild(install, u"reboot_required"))
                if (const char16_t* value = reboot->Attribute(u"value"))
                    rebootRequired_ = CStr(value).CompareNoCase(u"yes") == 0 ? 1 : 0;
        }
    }

    if (const CZktXMLNode* prerequisites = xml.FindChild(package, u"prerequisites")) {
        if (const CZktXMLNode* disk = xml.FindChild(prerequisites, u"required_diskspace"))
            requiredDiskKb_ = UnsignedAttribute(disk, u"size_kb", 0);

        if (const CZktXMLNode* devices = xml.FindChild(prerequisites, u"supported_devices")) {
            for (CZktXMLNode* block = xml.FindChild(devices, u"supported_devices_and"); block;
                 block = block->NextNamedSibling()) {
                const CZktXMLNode* device = xml.FindChild(block, u"supported_device");
                const char16_t* type = device ? device->Attribute(u"type") : nullptr;
                if (type == nullptr) continue;
                const CStr kind(type);
                if (kind.CompareNoCase(u"pci") == 0) {
                    CStr parts;
                    for (const char16_t* part : {u"ven", u"dev", u"subven", u"subdev"}) {
                        const CZktXMLNode* data =
                            xml.FindChild(device, u"supported_device_data", u"name", part);
                        if (data && data->FirstText()) parts += data->FirstText();
                    }
                    CStr id;
                    if (parts.size() == 8)
                        id = Format(u"PCI\\VEN_%s&DEV_%s", parts.substr(0, 4), parts.substr(4, 4));
                    else if (parts.size() == 16)
                        id = Format(u"PCI\\VEN_%s&DEV_%s&SUBSYS_%s%s", parts.substr(0, 4),
                                    parts.substr(4, 4), parts.substr(12, 4), parts.substr(8, 4));
                    pnpIds_.push_back(id);
                } else if (kind.CompareNoCase(u"pnp") == 0 || kind.CompareNoCase(u"scsi") == 0) {
                    const CZktXMLNode* data = xml.FindChild(device, u"supported_device_data");
                    const char16_t* name = data ? data->Attribute(u"name") : nullptr;
                    const char16_t* text = data ? data->FirstText() : nullptr;
                    if (name && CStr(name).CompareNoCase(u"id") == 0 && text)
                        (kind.CompareNoCase(u"pnp") == 0 ? pnpIds_ : scsiIds_).emplace_back(text);
                }
            }
        }

        if (const CZktXMLNode* systems =
                xml.FindChild(prerequisites, u"supported_operating_systems")) {
            for (CZktXMLNode* node = xml.FindChild(systems, u"supported_operating_system"); node;
                 node = node->NextNamedSibling()) {
                OSEntry entry;
                entry.platform = Cut(CStr(node->Attribute(u"platform")), 63);
                entry.major = SignedAttribute(node, u"major", -1);
                entry.minor = SignedAttribute(node, u"minor", -1);
                entry.sr = SignedAttribute(node, u"sr", -1);
                entry.edition = EditionMask(node->Attribute(u"edition"));
                entry.minimumBuild = UnsignedAttribute(node, u"minimumbuild", 0);
                entry.maximumBuild = UnsignedAttribute(node, u"maximumbuild", 0xFFFFFFFFu);
                osEntries_.push_back(entry);
            }
        }
    }
    return 0;
}

int CBaseComponent::ReadInstallXml(const char16_t* fileName) {
    if (fileName == nullptr || *fileName == 0) return 4;
    CZktXMLReader xml;
    const int loaded = xml.Load(fileName);
    if (loaded != 0) return loaded;
    if (!xml.IsLoaded()) return 3;
    const CZktXMLNode* install = xml.FindChild(nullptr, u"zkt_install");
    if (install == nullptr) return 0;
    if (const CZktXMLNode* information = xml.FindChild(install, u"inf_information")) {
        std::uint32_t major = 0, minor = 0, build = 0;
        RuntimeVersion(major, minor, build);
        const char16_t* element = major == 4   ? u"inf_file_nt4"
                                  : major == 5 ? u"inf_file_nt5"
                                               : u"inf_file";
        const CZktXMLNode* inf = xml.FindChild(information, element);
        if (inf == nullptr) inf = xml.FindChild(information, u"inf_file");
        if (inf) {
            if (const char16_t* name = inf->Attribute(u"filename")) infFile_ = name;
            if (const char16_t* type = inf->Attribute(u"type")) {
                const CStr t(type);
                if (t.CompareNoCase(u"LEGACY") == 0) installType_ = kTypeLegacy;
                if (t.CompareNoCase(u"PNP") == 0) installType_ = kTypePnp;
                if (t.CompareNoCase(u"VIRTUAL") == 0) installType_ = kTypeVirtual;
            }
            if (const char16_t* section = inf->Attribute(u"section")) infSection_ = section;
            if (const char16_t* service = inf->Attribute(u"service_name")) serviceName_ = service;
        }
    }
    if (const CZktXMLNode* shell = xml.FindChild(install, u"ShellExecute")) {
        if (const CZktXMLNode* info = xml.FindChild(shell, u"ShellExecute_Info")) {
            WinHost::Process& process = WinHost::Current().process;
            if (const char16_t* file = info->Attribute(u"file"))
                shellExecuteFile_ = Cut(process.ExpandVariables(CStr(file)), 259);
            if (const char16_t* directory = info->Attribute(u"DefaultDir"))
                shellExecuteDirectory_ = Cut(process.ExpandVariables(CStr(directory)), 259);
        }
    }
    return 0;
}
