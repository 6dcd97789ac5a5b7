// A drive map as a field of a kept value the verify mode compares (Common::Reuse::Fields): its
// set bits compared and shown, whatever its size and place; a test's stale value flips the first
// drive's bit. DriveMapField<T, Get>: the field Get names in T (Common::Reuse::FieldOf).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "COMMON/src/ReuseFields.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"

// The set bits of a map, each after a blank.
inline void AppendDriveMapBits(const DriveMap& map, std::string& text) {
    for (std::uint64_t bit = map.NextSetBit(0); bit < map.BitCapacity();
         bit = map.NextSetBit(bit + 1))
        text += " " + std::to_string(bit);
}

// Whether the two maps set the same bits.
inline bool SameDriveMapBits(const DriveMap& a, const DriveMap& b) {
    std::uint64_t x = a.NextSetBit(0), y = b.NextSetBit(0);
    for (; x < a.BitCapacity() && y < b.BitCapacity();
         x = a.NextSetBit(x + 1), y = b.NextSetBit(y + 1))
        if (x != y) return false;
    return x >= a.BitCapacity() && y >= b.BitCapacity();
}

template <class T, auto Get>
constexpr Common::Reuse::Field<T> DriveMapField(std::string_view name) {
    return {name,
            [](const T& kept, const T& fresh) {
                return SameDriveMapBits(Common::Reuse::FieldOf<Get>(kept),
                                        Common::Reuse::FieldOf<Get>(fresh));
            },
            [](const T& value, std::string& text) {
                AppendDriveMapBits(Common::Reuse::FieldOf<Get>(value), text);
                text += "\n";
            },
            [](T& kept, const Common::Reuse::Stale& stale) {
                DriveMap& map = Common::Reuse::FieldOf<Get>(kept);
                if (map.BitCapacity() == 0) return false;
                bool set = map.IsBitSet(0);
                stale.Change(set);
                if (set)
                    map.SetBit(0);
                else
                    map.ClearBit(0);
                return true;
            }};
}
