// SSD caching offered by a controller: its version, RAID levels, cache line sizes, limits, caching
// memory and algorithm rows (`ssdCaching`; absent: none offered).

#include <cstdint>
#include <string>

#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

// Fills a local SsdCachingSupport and hands it to the controller in the last step, so a section
// refused halfway leaves c.ssdCaching as it was. An absent section counts as success and changes
// nothing either.
bool Compiler::SsdCaching(const json& j, const std::string& path, Controller& c) {
    if (!r_.Has(j, "ssdCaching")) return true;
    const std::string at = Reader::At(path, "ssdCaching");
    const json& s = j["ssdCaching"];
    SsdCachingSupport support;
    // The fields read here are optional, and one left out keeps the default of SsdCachingSupport.
    if (!r_.Object(s, at,
                   {"version", "raid1", "raid5", "raid6", "raid5WriteBack", "lineSizesKib",
                    "minStripKib", "maxStripKib", "minStripeKib", "maxStripeKib", "memoryBytes",
                    "algorithms", "comment"}) ||
        !r_.Num(s, at, "version", support.version, false, 0, 255) ||
        !r_.Boolean(s, at, "raid1", support.raid1) || !r_.Boolean(s, at, "raid5", support.raid5) ||
        !r_.Boolean(s, at, "raid6", support.raid6) ||
        !r_.Boolean(s, at, "raid5WriteBack", support.raid5WriteBack) ||
        !r_.Num(s, at, "minStripKib", support.minStripKib, false, 0, 0xFFFFFFFF) ||
        !r_.Num(s, at, "maxStripKib", support.maxStripKib, false, 0, 0xFFFFFFFF) ||
        !r_.Num(s, at, "minStripeKib", support.minStripeKib, false, 0, 0xFFFFFFFF) ||
        !r_.Num(s, at, "maxStripeKib", support.maxStripeKib, false, 0, 0xFFFFFFFF))
        return false;
    // Assigned under this test alone, so that a section without the key keeps the member's default
    // instead of getting 0.
    if (r_.Has(s, "memoryBytes")) {
        std::uint32_t bytes = 0;
        if (!r_.Num(s, at, "memoryBytes", bytes, true, 0, 0xFFFFFFFF)) return false;
        support.memoryBytes = bytes;
    }
    const json* lines = r_.Array(s, at, "lineSizesKib");
    if (!lines) return false;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        const json& kib = (*lines)[i];
        const std::string lat = Reader::At(Reader::At(at, "lineSizesKib"), i);
        // The sign and type test comes first, so -64, 64.5 or "64" gives -1 and is refused. Sizes
        // 64 and 256 take bits 0 and 2, which makes the mask 1 | 4 = 5; a size listed twice sets
        // the same bit again.
        const int bit = !kib.is_number_unsigned()         ? -1
                        : kib.get<std::uint64_t>() == 64  ? 0
                        : kib.get<std::uint64_t>() == 128 ? 1
                        : kib.get<std::uint64_t>() == 256 ? 2
                                                          : -1;
        if (bit < 0) return r_.Fail(lat, "expected 64, 128 or 256");
        support.lineSizes = static_cast<std::uint8_t>(support.lineSizes | (1u << bit));
    }
    // An absent key keeps the default rows, while a present but empty array clears them and leaves
    // no algorithm. That difference is why the key is tested before the array is read.
    if (r_.Has(s, "algorithms")) {
        const json* rows = r_.Array(s, at, "algorithms");
        if (!rows) return false;
        if (rows->size() > 4) return r_.Fail(Reader::At(at, "algorithms"), "at most 4 rows");
        support.algorithms.clear();
        for (std::size_t i = 0; i < rows->size(); ++i) {
            const json& row = (*rows)[i];
            const std::string rat = Reader::At(Reader::At(at, "algorithms"), i);
            // A row must state its type; its other numbers fall back to the defaults of Algorithm.
            SsdCachingSupport::Algorithm a;
            if (!r_.Object(
                    row, rat,
                    {"type", "bytesPerCacheLine", "fixedHeaderSize", "dataVolumesPerCacheVolume",
                     "cacheVolumeBits", "dataVolumeBits", "comment"}) ||
                !r_.Num(row, rat, "type", a.type, true, 0, 255) ||
                !r_.Num(row, rat, "bytesPerCacheLine", a.bytesPerCacheLine, false, 0, 255) ||
                !r_.Num(row, rat, "fixedHeaderSize", a.fixedHeaderSize, false, 0, 0xFFFF) ||
                !r_.Num(row, rat, "dataVolumesPerCacheVolume", a.dataVolumesPerCacheVolume, false,
                        0, 255) ||
                !r_.Num(row, rat, "cacheVolumeBits", a.cacheVolumeBits, false, 0, 255) ||
                !r_.Num(row, rat, "dataVolumeBits", a.dataVolumeBits, false, 0, 255))
                return false;
            support.algorithms.push_back(a);
        }
    }
    c.ssdCaching = support;
    return true;
}

}  // namespace sim::config
