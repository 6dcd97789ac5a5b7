// A cross-cast asked again and again of objects of a few classes (a device's operation registry,
// a drive's parent transport: every pass asks them of every device it reaches). dynamic_cast walks
// the class hierarchy each time; but in every object of one most-derived class, from a base at one
// place in it, the target lies at the same distance. So the cast is made once per most-derived
// class, place of the base and thread, and its distance reused.
//
// Thread-safety: each thread keeps its own distances.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace Common {

// dynamic_cast<To*>(&from), for a polymorphic From (neither const).
template <class To, class From>
To* CachedCrossCast(From& from) {
    struct Known {
        const std::type_info* type = nullptr;
        std::ptrdiff_t fromPlace = 0;
        std::ptrdiff_t offset = 0;
        bool derives = false;
    };
    thread_local std::array<Known, 32> known{};
    const std::type_info& type = typeid(from);
    char* const self = reinterpret_cast<char*>(&from);
    // Where from lies in its whole object (a class may hold the same base twice): read from the
    // object's own table, no walk.
    const std::ptrdiff_t fromPlace = self - static_cast<char*>(dynamic_cast<void*>(&from));
    Known& slot = known[(reinterpret_cast<std::uintptr_t>(&type) >> 4) % known.size()];
    if (slot.type != &type || slot.fromPlace != fromPlace) {
        To* const cast = dynamic_cast<To*>(&from);
        slot.type = &type;
        slot.fromPlace = fromPlace;
        slot.derives = cast != nullptr;
        slot.offset = cast ? reinterpret_cast<char*>(cast) - self : 0;
        return cast;
    }
    if (!slot.derives) return nullptr;
    return reinterpret_cast<To*>(self + slot.offset);
}

}  // namespace Common
