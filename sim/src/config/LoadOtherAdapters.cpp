// Other storage adapters (no vendor commands): hardware identifiers or PCI identity, driver,
// description, IDE channels, and their disks with partitions.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

bool Compiler::OtherAt(const json& j, const std::string& path) {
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
    if (o->hardwareIds.empty() && !o->pciDevice) return r_.Fail(path, "give pci or hardwareIds");
    const json* disks = r_.Array(j, path, "disks");
    if (!disks) return false;
    std::map<std::uint8_t, int> perChannel;
    for (std::size_t i = 0; i < disks->size(); ++i) {
        const std::string at = Reader::At(Reader::At(path, "disks"), i);
        const json& dj = (*disks)[i];
        if (!r_.Object(dj, at,
                       {"channel", "kind", "gb", "block", "rpm", "model", "serial", "firmware",
                        "vendor", "sasAddress", "designators", "partitions", "comment"})) {
            return false;
        }
        auto d = std::make_unique<Drive>();
        if (o->ideChannels) {
            if (!r_.Num(dj, at, "channel", d->phy, true, 0, o->ideChannels - 1u)) return false;
        } else if (r_.Has(dj, "channel")) {
            return r_.Fail(Reader::At(at, "channel"), "only an IDE controller has channels");
        }
        if (!DriveCommon(dj, at, *d, adapterNo, static_cast<std::uint16_t>(i), o->id)) return false;
        d->index =
            static_cast<std::uint16_t>(o->ideChannels ? perChannel[d->phy]++ : static_cast<int>(i));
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

}  // namespace sim::config
