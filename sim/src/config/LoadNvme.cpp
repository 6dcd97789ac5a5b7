// NVMe devices: identity, health, and either one namespace (gb, block, partitions on the device
// itself) or a list of namespaces.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

bool Compiler::NvmeAt(const json& j, const std::string& path) {
    if (!r_.Object(j, path,
                   {"id", "slot", "model", "serial", "firmware", "pci", "driver", "temperature",
                    "percentageUsed", "powerOnHours", "criticalWarning", "gb", "block",
                    "namespaces", "uiNumber", "location", "partitions", "comment"})) {
        return false;
    }
    auto n = std::make_unique<NvmeDevice>();
    n->firmware = "1.0.0";
    if (!AdapterId(j, path, n->id) || !r_.Num(j, path, "slot", n->slot, false, 0, 0xFFFF) ||
        !r_.AsciiText(j, path, "model", n->model, true, 40) ||
        !r_.AsciiText(j, path, "serial", n->serial, true, 20) ||
        !r_.AsciiText(j, path, "firmware", n->firmware, false, 8) || !Pci(j, path, n->pci, true) ||
        !Driver(j, path, n->driver, "stornvme", "stornvme.sys", "10.0.19041.1") ||
        !r_.Num(j, path, "temperature", n->temperature, false, 0, 100) ||
        !r_.Num(j, path, "percentageUsed", n->percentageUsed, false, 0, 255) ||
        !r_.Num(j, path, "powerOnHours", n->powerOnHours, false, 0, 0xFFFFFFFF) ||
        !r_.Num(j, path, "criticalWarning", n->criticalWarning, false, 0, 255)) {
        return false;
    }
    n->uiNumber = n->slot;
    if (!r_.Num(j, path, "uiNumber", n->uiNumber, false, 0, 0xFFFFFFFF) ||
        !r_.Text(j, path, "location", n->location, false, 128))
        return false;
    auto addNamespace = [&](const json& nj, const std::string& at) {
        auto ns = std::make_unique<Namespace>();
        double gb = 0;
        if (!r_.Gigabytes(nj, at, "gb", gb, true) ||
            !r_.Num(nj, at, "block", ns->blockSize, false, 512, 4096))
            return false;
        if (ns->blockSize != 512 && ns->blockSize != 4096)
            return r_.Fail(Reader::At(at, "block"), "must be 512 or 4096");
        ns->blocks = static_cast<std::uint64_t>(std::floor(gb * 1e9 / ns->blockSize));
        if (ns->blocks < kMinDiskBlocks)
            return r_.Fail(Reader::At(at, "gb"), "a namespace needs at least " +
                                                     std::to_string(kMinDiskBlocks) + " blocks");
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

}  // namespace sim::config
