// Host bus adapters: identity, SAS address and phys, the drives on the adapter's own phys, and its
// expanders (on one adapter phy, a wide port of several, or cascaded behind an earlier expander)
// with their SEPs, further cables and drives; then the drives' partitions.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

// Builds one Hba from its configuration entry and hands it to hw_->hbas once it is complete.
// Identity comes first because the drives and expanders need the adapter's id and phy count. One
// set of taken phys and one running drive number are then passed through the direct drives and the
// expanders, so that neither repeats within the adapter. Link targets and partitions are put aside
// in linkChecks_ and pendingPartitions_ and settled after the last expander, since they need the
// whole topology.
bool Compiler::HbaAt(const json& j, const std::string& path) {
    if (!r_.Object(j, path,
                   {"id", "slot", "model", "serial", "firmware", "bios", "pci", "driver",
                    "sasAddress", "phys", "drives", "expanders", "uiNumber", "state", "comment"})) {
        return false;
    }
    auto h = std::make_unique<Hba>();
    // The number counts the adapters finished so far, so the first gets 0x40 and the second 0x41.
    // It goes into the generated SAS addresses.
    const auto adapterNo = static_cast<std::uint8_t>(0x40 + hw_->hbas.size());
    if (!HbaIdentity(j, path, *h, adapterNo)) return false;
    // Holds the adapter phys in use, both by direct drives and by expander uplinks, so a drive on
    // phy 3 blocks an expander on phy 3.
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
        if (!ExpanderAt((*expanders)[i], Reader::At(Reader::At(path, "expanders"), i), i, *h,
                        adapterNo, phys, serialNo)) {
            return false;
        }
    }
    // The links are checked first; the partitions follow while the drives are still reachable
    // through h. Moving the unique_ptr afterwards does not move the Hba, so the pointers kept in
    // linkChecks_ still match it.
    if (!LinksReachExpanders(*h) || !HbaPartitions(*h)) return false;
    hw_->hbas.push_back(std::move(h));
    return true;
}

// Defaults are stored before the optional reads that may replace them: uiNumber starts as the slot
// number and the SAS address as one generated from adapterNo.
bool Compiler::HbaIdentity(const json& j, const std::string& path, Hba& h, std::uint8_t adapterNo) {
    if (!AdapterId(j, path, h.id) || !r_.Num(j, path, "slot", h.slot, false, 0, 0xFFFF) ||
        !r_.AsciiText(j, path, "model", h.model, true, 32) ||
        !r_.AsciiText(j, path, "serial", h.serial, true, 32) ||
        !Version(j, path, "firmware", h.firmware) || !Version(j, path, "bios", h.bios) ||
        !Pci(j, path, h.pci, true) ||
        !Driver(j, path, h.driver, "LSI_SAS2", "lsi_sas2.sys", "2.0.79.0") ||
        !r_.Num(j, path, "phys", h.phyCount, false, 1, 32)) {
        return false;
    }
    h.uiNumber = h.slot;
    if (!r_.Num(j, path, "uiNumber", h.uiNumber, false, 0, 0xFFFFFFFF) || !State(j, path, h.state))
        return false;
    h.sasAddress = MakeSasAddress(adapterNo, 0, 0x01);
    std::string sas;
    if (!r_.Text(j, path, "sasAddress", sas, false)) return false;
    if (!sas.empty() && !ParseSasAddress(sas, h.sasAddress))
        return r_.Fail(Reader::At(path, "sasAddress"), "expected 16 hexadecimal digits");
    return true;
}

// Serves both the adapter's own drives and those behind an expander. The caller decides which by
// passing the matching phy count, set of taken phys and target list.
bool Compiler::HbaDrive(const json& dj, const std::string& at, std::uint8_t adapterNo,
                        std::uint16_t serialNo, const std::string& adapterId, std::uint8_t phyCount,
                        std::set<std::uint8_t>& phys, std::vector<std::unique_ptr<Drive>>& into) {
    if (!r_.Object(
            dj, at,
            {"phy", "kind", "gb", "block", "rpm", "model", "serial", "firmware", "vendor",
             "sasAddress", "failed", "temperature", "designators", "partitions", "comment"})) {
        return false;
    }
    auto d = std::make_unique<Drive>();
    // Phys count from 0, so an adapter with 8 phys takes 0 to 7. The callers' counts are at least
    // 1, which keeps the subtraction from wrapping.
    if (!r_.Num(dj, at, "phy", d->phy, true, 0, phyCount - 1u)) return false;
    // insert reports false when the phy is already in the set, so the check and the reservation
    // are one step.
    if (!phys.insert(d->phy).second)
        return r_.Fail(Reader::At(at, "phy"), "phy " + std::to_string(d->phy) + " is taken");
    // This location suits a direct drive; ExpanderAt replaces it for drives behind an expander.
    d->location = "phy " + std::to_string(d->phy);
    d->index = serialNo;
    if (!DriveCommon(dj, at, *d, adapterNo, serialNo, adapterId)) return false;
    if (d->kind == DriveKind::NvmeSsd)
        return r_.Fail(Reader::At(at, "kind"), "an HBA takes SAS and SATA drives");
    // The entry holds plain pointers to the JSON object and the drive. The JSON document must
    // therefore outlive HbaPartitions; the drive stays at its address when its unique_ptr moves
    // into the list.
    pendingPartitions_.push_back(PendingPartitions{&dj, at, d.get()});
    into.push_back(std::move(d));
    return true;
}

// Expander i of the adapter; `phys` are the adapter phys taken, `serialNo` numbers the drives.
bool Compiler::ExpanderAt(const json& ej, const std::string& at, std::size_t i, Hba& h,
                          std::uint8_t adapterNo, std::set<std::uint8_t>& phys,
                          std::uint16_t& serialNo) {
    auto e = std::make_unique<Expander>();
    if (!r_.Object(ej, at,
                   {"id", "phy", "phys", "parent", "parentPhy", "fanout", "links", "phyCount",
                    "sasAddress", "sep", "sepSerial", "drives", "comment"}) ||
        !r_.Text(ej, at, "id", e->id, false, 32) ||
        !r_.Num(ej, at, "phyCount", e->phyCount, false, 2, 64) ||
        !r_.Boolean(ej, at, "sep", e->sep) || !r_.Boolean(ej, at, "fanout", e->fanout) ||
        !r_.Text(ej, at, "parent", e->parent, false, 32)) {
        return false;
    }
    // Unnamed expanders are numbered from 1 by position, so the second becomes "exp2". The check
    // below covers these names too: an earlier expander explicitly called "exp2" makes the unnamed
    // second one fail.
    if (e->id.empty()) e->id = "exp" + std::to_string(i + 1);
    for (const auto& other : h.expanders) {
        if (other->id == e->id)
            return r_.Fail(Reader::At(at, "id"), "expander \"" + e->id + "\" is listed twice");
    }
    // Phy 0 is reserved from the start, which is the only uplink phy a cascaded expander reserves;
    // a wide port adds more in ExpanderUplink.
    std::set<std::uint8_t> expPhys{0};
    if (!ExpanderUplink(ej, at, h, *e, phys, expPhys)) return false;
    // Expanders use 0x4000 + i and their SEPs 0x4800 + i, so the first expander gets 0x4000 and
    // its SEP 0x4800.
    e->sasAddress = MakeSasAddress(adapterNo, static_cast<std::uint16_t>(0x4000 + i), 0x30);
    std::string sas;
    if (!r_.Text(ej, at, "sasAddress", sas, false)) return false;
    if (r_.Has(ej, "sasAddress") && !ParseSasAddress(sas, e->sasAddress))
        return r_.Fail(Reader::At(at, "sasAddress"), "expected 16 hexadecimal digits");
    // This has to run before the serial number is read, because it stores the expander's id as the
    // default, and before links and drives, because it reserves the last phy.
    ExpanderSep(*e, adapterNo, i, expPhys);
    // The SEP's unit serial number (its expander's id unless given).
    if (!r_.Text(ej, at, "sepSerial", e->sepUnit.serial, false, 255)) return false;
    if (!ExpanderLinks(ej, at, h, *e, expPhys)) return false;
    // The set lives in the compiler under the expander's id, because a later expander cascaded
    // behind this one claims its parentPhy from it. Since taken is a reference, the phys of the
    // drives below are recorded there as well.
    auto& taken = expanderPhys_[e->id];
    taken.insert(expPhys.begin(), expPhys.end());
    const json* ed = r_.Array(ej, at, "drives");
    if (!ed) return false;
    for (std::size_t k = 0; k < ed->size(); ++k) {
        if (!HbaDrive((*ed)[k], Reader::At(Reader::At(at, "drives"), k), adapterNo, serialNo++,
                      h.id, e->phyCount, taken, e->drives)) {
            return false;
        }
        e->drives.back()->location = e->id + " phy " + std::to_string(e->drives.back()->phy);
    }
    h.expanders.push_back(std::move(e));
    return true;
}

// Uplink: one adapter phy, several (a wide port), or a phy of an earlier expander. `expPhys`
// collects the expander's own phys taken.
bool Compiler::ExpanderUplink(const json& ej, const std::string& at, const Hba& h, Expander& e,
                              std::set<std::uint8_t>& phys, std::set<std::uint8_t>& expPhys) {
    // Only earlier expanders are in h.expanders, as ExpanderAt appends the new one at its end. A
    // parent chain therefore cannot form a loop.
    if (!e.parent.empty()) {
        Expander* parent = nullptr;
        for (auto& other : h.expanders) {
            if (other->id == e.parent) parent = other.get();
        }
        if (!parent)
            return r_.Fail(Reader::At(at, "parent"), "no earlier expander \"" + e.parent + "\"");
        if (r_.Has(ej, "phy") || r_.Has(ej, "phys"))
            return r_.Fail(at, "a cascaded expander takes parent and parentPhy, not phy");
        if (!r_.Num(ej, at, "parentPhy", e.parentPhy, true, 0, parent->phyCount - 1u)) return false;
        if (!expanderPhys_[parent->id].insert(e.parentPhy).second) {
            return r_.Fail(Reader::At(at, "parentPhy"), "phy " + std::to_string(e.parentPhy) +
                                                            " of " + parent->id + " is taken");
        }
        // A cascaded expander leaves adapterPhys empty and records the adapter phy its chain
        // starts from. With exp1 on phys 4 and 5, exp2 behind it gets 4 from the front of the
        // list, and exp3 behind exp2 gets 4 from exp2's phy.
        e.phy = parent->adapterPhys.empty() ? parent->phy : parent->adapterPhys.front();
        return true;
    }
    const json* wide = r_.Array(ej, at, "phys");
    if (!wide) return false;
    // Without "phys" the single "phy" is required. Both forms end up in adapterPhys, so the claim
    // below handles them alike, and e.phy is the first of them.
    if (wide->empty()) {
        if (!r_.Num(ej, at, "phy", e.phy, true, 0, h.phyCount - 1u)) return false;
        e.adapterPhys.push_back(e.phy);
    } else {
        for (std::size_t k = 0; k < wide->size(); ++k) {
            const json wrap = {{"v", (*wide)[k]}};
            std::uint8_t phy = 0;
            if (!r_.Num(wrap, Reader::At(Reader::At(at, "phys"), k), "v", phy, true, 0,
                        h.phyCount - 1u))
                return false;
            e.adapterPhys.push_back(phy);
        }
        e.phy = e.adapterPhys.front();
    }
    // The phys are claimed one by one, so a phy listed twice in the same wide port is refused as
    // well.
    for (const std::uint8_t phy : e.adapterPhys) {
        if (!phys.insert(phy).second)
            return r_.Fail(at, "adapter phy " + std::to_string(phy) + " is taken");
    }
    // The uplink uses the expander's lowest phys: four uplink phys take 0 to 3, and phyCount must
    // then be at least 5.
    for (std::uint8_t k = 0; k < e.UplinkCount(); ++k) expPhys.insert(k);
    if (e.UplinkCount() >= e.phyCount)
        return r_.Fail(Reader::At(at, "phyCount"), "leaves no phy beyond the wide port");
    return true;
}

// The SEP sits on the expander's last (virtual) phy.
void Compiler::ExpanderSep(Expander& e, std::uint8_t adapterNo, std::size_t i,
                           std::set<std::uint8_t>& expPhys) {
    // Without a SEP the last phy stays free for a drive or a link.
    if (!e.sep) return;
    e.sepPhy = static_cast<std::uint8_t>(e.phyCount - 1);
    // The insert cannot meet a taken phy: the uplink ends below the last phy, and phyCount is at
    // least 2.
    expPhys.insert(e.sepPhy);
    e.sepSasAddress = MakeSasAddress(adapterNo, static_cast<std::uint16_t>(0x4800 + i), 0x31);
    Enclosure& unit = e.sepUnit;
    unit.sep = true;
    unit.expanderCard = true;
    // The bays are what remains after the uplink and the SEP's own phy: 36 phys with 4 uplink phys
    // leave 31.
    unit.bays = static_cast<std::uint8_t>(e.phyCount - e.UplinkCount() - 1);
    unit.fans = 0;
    unit.powerSupplies = 0;
    unit.model = "ZK EXPANDER SEP";
    unit.serial = e.id;
    unit.firmware = "0.10";
    unit.sasAddress = e.sepSasAddress;
}

// Further cables from the expander's phys to other expanders of the adapter (checked once all
// are known: loops are allowed).
bool Compiler::ExpanderLinks(const json& ej, const std::string& at, const Hba& h, Expander& e,
                             std::set<std::uint8_t>& expPhys) {
    const json* links = r_.Array(ej, at, "links");
    if (!links) return false;
    for (std::size_t k = 0; k < links->size(); ++k) {
        const std::string lat = Reader::At(Reader::At(at, "links"), k);
        std::uint8_t phy = 0;
        std::string to;
        if (!r_.Object((*links)[k], lat, {"phy", "expander"}) ||
            !r_.Num((*links)[k], lat, "phy", phy, true, 0, e.phyCount - 1u) ||
            !r_.Text((*links)[k], lat, "expander", to, true, 32)) {
            return false;
        }
        // The uplink and SEP phys are already in the set, so a link cannot reuse them. Drives come
        // later and are refused on a link's phy.
        if (!expPhys.insert(phy).second)
            return r_.Fail(Reader::At(lat, "phy"), "phy " + std::to_string(phy) + " is taken");
        e.links.emplace_back(phy, to);
        // The target may be an expander that is listed later, so only its name is kept, with the
        // adapter it belongs to and the path for the message.
        linkChecks_.push_back({lat, &h, to});
    }
    return true;
}

bool Compiler::LinksReachExpanders(const Hba& h) {
    for (const LinkCheck& l : linkChecks_) {
        // linkChecks_ is not emptied here and may still hold entries of other adapters, which are
        // told apart by address.
        if (l.hba != &h) continue;
        bool found = false;
        for (const auto& e : h.expanders) found = found || e->id == l.to;
        if (!found)
            return r_.Fail(Reader::At(l.path, "expander"),
                           "no expander \"" + l.to + "\" on this adapter");
    }
    return true;
}

// The partitions of the adapter's drives, once each drive's unit name is known.
bool Compiler::HbaPartitions(const Hba& h) {
    // The drive is found by pointer, first among the direct ones, then behind each expander. That
    // gives unit names such as "phy3" or "exp1-phy12", so equal phy numbers on different expanders
    // do not clash in the key passed to Partitions.
    for (const PendingPartitions& pp : pendingPartitions_) {
        std::string unit;
        for (const auto& d : h.drives) {
            if (d.get() == pp.drive) unit = "phy" + std::to_string(d->phy);
        }
        for (const auto& e : h.expanders) {
            for (const auto& d : e->drives) {
                if (d.get() == pp.drive) unit = e->id + "-phy" + std::to_string(d->phy);
            }
        }
        if (unit.empty()) continue;
        if (!Partitions(*pp.source, pp.path, pp.drive->media, pp.drive->blockSize, pp.drive->blocks,
                        h.id + "&" + unit)) {
            return false;
        }
    }
    // The entries are dropped once used, so the next adapter starts with an empty list.
    pendingPartitions_.clear();
    return true;
}

}  // namespace sim::config
