// RAID controllers: the controller's identity, cache, power, event queue, limits, parameters and
// ports; its drives, enclosures, reported devices and logical drives are loaded by the files named
// after them, in this order, so that device indexes follow the configuration.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

bool Compiler::ControllerAt(const json& j, const std::string& path) {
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
                    "drivesPerBus",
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
                    "classicIdentify",
                    "managedSed",
                    "power",
                    "encryption",
                    "events",
                    "overrides",
                    "comment"})) {
        return false;
    }
    auto c = std::make_unique<Controller>();
    const auto adapterNo = static_cast<std::uint8_t>(hw_->controllers.size() + 1);
    if (!ControllerIdentity(j, path, *c) || !ControllerCache(j, path, *c)) return false;
    if (!r_.Boolean(j, path, "featurePages", c->featurePages) ||
        !r_.Boolean(j, path, "classicIdentify", c->classicIdentify) || !ManagedSed(j, path, *c)) {
        return false;
    }
    if (!ControllerPower(j, path, *c) || !ControllerEncryption(j, path, *c)) return false;
    if (!Events(j, path, *c) || !Overrides(j, path, c->overrides)) return false;
    {
        // The firmware shim log holds the start-up lines; the other logs start empty.
        const std::string shim =
            "ZK firmware " + c->firmware + " started\nZK controller " + c->model + " ready\n";
        c->debugLogs[2].assign(shim.begin(), shim.end());
    }
    if (!ControllerLimits(j, path, *c) || !ControllerParameters(j, path, *c, adapterNo))
        return false;
    c->uiNumber = c->slot;
    if (!r_.Num(j, path, "uiNumber", c->uiNumber, false, 0, 0xFFFFFFFF) ||
        !State(j, path, c->state))
        return false;

    if (!Ports(j, path, *c)) return false;
    const bool portsGiven = !c->ports.empty();
    std::map<std::string, Drive*> byLocation;
    std::set<std::uint16_t> indexes;
    if (!ControllerDrives(j, path, *c, adapterNo, portsGiven, byLocation, indexes)) return false;
    // Enclosures, their SEPs numbered after the drives, then the cages' expanders.
    std::uint16_t nextIndex =
        indexes.empty() ? 0 : static_cast<std::uint16_t>(*indexes.rbegin() + 1);
    if (!Enclosures(j, path, *c, adapterNo, portsGiven, nextIndex) ||
        !CageExpanders(path, *c, adapterNo, nextIndex) || !DrivesFitTheirEnclosures(path, *c)) {
        return false;
    }

    if (!Devices(j, path, *c, nextIndex)) return false;
    if (!LogicalDrives(j, path, *c, byLocation)) return false;
    hw_->controllers.push_back(std::move(c));
    return true;
}

bool Compiler::ControllerIdentity(const json& j, const std::string& path, Controller& c) {
    if (!AdapterId(j, path, c.id)) return false;
    std::string protocol = "ciss";
    if (!r_.Choice(j, path, "protocol", protocol, {"ciss", "pqi", "sis"})) return false;
    c.protocol = protocol == "pqi"   ? ControllerProtocol::Pqi
                 : protocol == "sis" ? ControllerProtocol::Sis
                                     : ControllerProtocol::Ciss;
    c.firmware = "1.00";
    if (!r_.Num(j, path, "slot", c.slot, false, 0, 0xFFFF) ||
        !r_.Text(j, path, "vendor", c.vendor, false, 8) ||
        !r_.Text(j, path, "model", c.model, true, 16) ||
        !r_.Text(j, path, "serial", c.serial, true, 32) ||
        !r_.Text(j, path, "firmware", c.firmware, false, 4) ||
        !r_.Num(j, path, "firmwareBuild", c.firmwareBuild, false, 0, 0xFFFF) ||
        !Pci(j, path, c.pci, true)) {
        return false;
    }
    const char* service = protocol == "pqi" ? "QUORPQI" : protocol == "sis" ? "DRAVHBA" : "ZKTCISS";
    const char* file = protocol == "pqi"   ? "quorpqi.sys"
                       : protocol == "sis" ? "dravhba.sys"
                                           : "zktciss.sys";
    if (!Driver(j, path, c.driver, service, file, "10.4.2.0")) return false;
    if (!r_.Choice(j, path, "mode", c.mode, {"raid", "hba", "mixed"})) return false;
    return true;
}

bool Compiler::ControllerCache(const json& j, const std::string& path, Controller& c) {
    if (!r_.Has(j, "cache")) return true;
    const std::string at = Reader::At(path, "cache");
    if (!r_.Object(j["cache"], at,
                   {"mib", "backup", "state", "readPercent", "defaultReadPercent",
                    "defaultWritePercent"}) ||
        !r_.Num(j["cache"], at, "mib", c.cacheMib, false, 0, 1 << 20) ||
        !r_.Num(j["cache"], at, "readPercent", c.cacheReadPercent, false, 0, 100) ||
        !r_.Num(j["cache"], at, "defaultReadPercent", c.cacheDefaultReadPercent, false, 0, 100) ||
        !r_.Num(j["cache"], at, "defaultWritePercent", c.cacheDefaultWritePercent, false, 0, 100) ||
        !r_.Choice(j["cache"], at, "backup", c.cacheBackup, {"", "battery", "supercap", "none"}) ||
        !r_.Choice(j["cache"], at, "state", c.cacheState,
                   {"", "ok", "charging", "failed", "disabled"})) {
        return false;
    }
    return true;
}

bool Compiler::ManagedSed(const json& j, const std::string& path, Controller& c) {
    if (!r_.Has(j, "managedSed")) return true;
    const std::string at = Reader::At(path, "managedSed");
    const json& m = j["managedSed"];
    ManagedSedState& s = c.managedSed;
    return r_.Object(m, at,
                     {"features", "mode", "passwordStatus", "attemptsLeft", "lockoutTimer",
                      "status", "kmsAction", "masterKeyIdentifier"}) &&
           r_.Num(m, at, "features", s.features, false, 0, 0xFF) &&
           r_.Num(m, at, "mode", s.mode, false, 0, 0xFF) &&
           r_.Num(m, at, "passwordStatus", s.passwordStatus, false, 0, 0xFF) &&
           r_.Num(m, at, "attemptsLeft", s.attemptsLeft, false, 0, 0xFF) &&
           r_.Num(m, at, "lockoutTimer", s.lockoutTimer, false, 0, 0xFFFFFFFF) &&
           r_.Num(m, at, "status", s.status, false, 0, 0xFFFFFFFF) &&
           r_.Num(m, at, "kmsAction", s.kmsAction, false, 0, 0xFFFFFFFF) &&
           r_.Text(m, at, "masterKeyIdentifier", s.masterKeyIdentifier, false, 256);
}

bool Compiler::ControllerPower(const json& j, const std::string& path, Controller& c) {
    if (!r_.Has(j, "power")) return true;
    const std::string at = Reader::At(path, "power");
    std::string mode = "performant";
    if (!r_.Object(j["power"], at, {"mode", "boardMilliwatts"}) ||
        !r_.Choice(j["power"], at, "mode", mode, {"performant", "low", "low-automated"}) ||
        !r_.Num(j["power"], at, "boardMilliwatts", c.boardPowerMw, false, 0, 0xFFFFFFFE)) {
        return false;
    }
    c.powerMode = mode == "low" ? 1 : mode == "low-automated" ? 2 : 4;
    return true;
}

bool Compiler::ControllerLimits(const json& j, const std::string& path, Controller& c) {
    if (!r_.Num(j, path, "maxLogicalDrives", c.maxLogicalDrives, false, 1, 1024) ||
        !r_.Num(j, path, "maxPhysicalDrives", c.maxPhysicalDrives, false, 8, 4096) ||
        !r_.Num(j, path, "drivesPerBus", c.drivesPerBus, false, 0, 255)) {
        return false;
    }
    c.management = ScsiAddress{0, 63, 0};
    if (r_.Has(j, "management")) {
        const std::string at = Reader::At(path, "management");
        if (c.protocol != ControllerProtocol::Sis)
            return r_.Fail(at, "only SIS controllers have a management device");
        if (!r_.Object(j["management"], at, {"bus", "target", "lun"}) ||
            !r_.Num(j["management"], at, "bus", c.management.bus, false, 0, 0) ||
            !r_.Num(j["management"], at, "target", c.management.target, false, 1, 255) ||
            !r_.Num(j["management"], at, "lun", c.management.lun, false, 0, 255)) {
            return false;
        }
    }
    return true;
}

bool Compiler::ControllerParameters(const json& j, const std::string& path, Controller& c,
                                    std::uint8_t adapterNo) {
    ControllerParameterSpec params{76, 64, 32, 5};
    if (r_.Has(j, "parameters")) {
        const std::string at = Reader::At(path, "parameters");
        const json& p = j["parameters"];
        if (!r_.Object(p, at,
                       {"rebuildPriority", "expandPriority", "queueDepth", "postPromptTimeout"}) ||
            !r_.Num(p, at, "rebuildPriority", params.rebuildPriority, false, 0, 255) ||
            !r_.Num(p, at, "expandPriority", params.expandPriority, false, 0, 255) ||
            !r_.Num(p, at, "queueDepth", params.queueDepth, false, 0, 0xFFFF) ||
            !r_.Num(p, at, "postPromptTimeout", params.postPromptTimeout, false, 0, 255)) {
            return false;
        }
    }
    c.parameters = BuildControllerParameters(params);
    c.configurationSignature = 0x5A000000u | (std::uint32_t{adapterNo} << 16) | 0x0101;
    return true;
}

// Ports: as given, else as the drives and enclosures name them.
bool Compiler::Ports(const json& j, const std::string& path, Controller& c) {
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
        for (const Port& q : c.ports) {
            if (q.name == p.name)
                return r_.Fail(Reader::At(at, "name"), "port \"" + p.name + "\" is listed twice");
        }
        c.ports.push_back(p);
    }
    return true;
}
bool Compiler::UsePort(Controller& c, bool portsGiven, const std::string& name,
                       const std::string& at) {
    for (const Port& q : c.ports) {
        if (q.name == name) return true;
    }
    if (portsGiven) return r_.Fail(at, "port \"" + name + "\" is not in the controller's ports");
    c.ports.push_back(Port{name, !name.empty() && (name.back() == 'E' || name.back() == 'e')});
    return true;
}

// The controller's event queue: texts (console lines) or {class, subClass, detail, message}.
bool Compiler::Events(const json& j, const std::string& path, Controller& c) {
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

}  // namespace sim::config
