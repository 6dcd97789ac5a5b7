// The fields of a kept value: its comparison in the verify mode, its rendering and the stale value
// a test plants in it all come from one list of its fields (Fields<T, N>), written once per type
// beside the type, so that no field is compared and not shown, shown and not compared, or never
// planted. A kept value is judged field by field: each field that differs is reported and counted
// under its name (Differences(kind, field)), and a test's plant changes each field through the
// shape it has (Stale), counted under its name too (Spoiled). A kept value compared as values
// gives each field a comparison and a rendering (rendered only where the comparison finds a
// difference); one kept in place (a tree read again over itself) is rendered before and after,
// a text per field (FieldTexts), and planted where it is kept. Thread-safety: as Use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "COMMON/src/ReuseCheck.h"

namespace Common::Reuse {

// One field of a kept value of type T (or of what the kind renders it from, in place).
template <class T>
struct Field {
    std::string_view name;
    // Whether kept and fresh agree in the field; null where the kind compares renderings.
    bool (*same)(const T& kept, const T& fresh);
    // Appends the field of value, a line each, as a difference shows it; null where the kind
    // renders all its fields at once (FieldTexts).
    void (*text)(const T& value, std::string& out);
    // Plants stale in the field of kept; false where kept holds nothing there to change (an empty
    // list), which leaves the plant to a later value this place takes.
    bool (*plant)(T& kept, const Stale& stale);
};

// A list's entries past those written (a line left out of a list of N) are none: no name, nothing
// compared, rendered or planted.
template <class T, std::size_t N>
using Fields = std::array<Field<T>, N>;

// A kept value rendered in place, a text per field of its list.
template <std::size_t N>
using FieldTexts = std::array<std::string, N>;

// Plants a test's stale value in each field of kept that this place (at) has not taken it in yet
// (Use::Takes): nothing unless a test planted one for the use's kind and the value is not served.
template <class T, std::size_t N>
void Plant(const Use& use, const Fields<T, N>& fields, T& kept,
           std::source_location at = std::source_location::current()) {
    const Stale* stale = use.Planted();
    if (stale == nullptr) return;
    for (const Field<T>& field : fields)
        if (field.plant && use.Takes(field.name, at) && field.plant(kept, *stale))
            use.Took(field.name, at);
}

// The same for a value kept shared and unchanged (a record): a copy of it takes the plant, in the
// part its fields are of, and stands for it from then on.
template <class Whole, class T, std::size_t N>
void PlantInCopy(const Use& use, const Fields<T, N>& fields, std::shared_ptr<const Whole>& kept,
                 T Whole::*part, std::source_location at = std::source_location::current()) {
    if (!kept || use.Planted() == nullptr) return;
    auto copy = std::make_shared<Whole>(*kept);
    Plant(use, fields, (*copy).*part, at);
    kept = std::move(copy);
}

// The same where the fields are of the whole record.
template <class T, std::size_t N>
void PlantInCopy(const Use& use, const Fields<T, N>& fields, std::shared_ptr<const T>& kept,
                 std::source_location at = std::source_location::current()) {
    if (!kept || use.Planted() == nullptr) return;
    auto copy = std::make_shared<T>(*kept);
    Plant(use, fields, *copy, at);
    kept = std::move(copy);
}

// Judges kept against fresh field by field: true when every field agrees. Ends the fresh read.
template <class T, std::size_t N>
bool Judge(Use& use, const Fields<T, N>& fields, const T& kept, const T& fresh) {
    use.EndFresh();
    bool all = true;
    for (const Field<T>& field : fields) {
        if (!field.same) continue;
        const Blinding blinded = use.Blinded(field.name);
        if (blinded == Blinding::Dropped || blinded == Blinding::NeverDiffers ||
            field.same(kept, fresh))
            continue;
        std::string keptText, freshText;
        if (blinded != Blinding::RenderedAlike) {
            field.text(kept, keptText);
            field.text(fresh, freshText);
        }
        all = use.JudgeField(field.name, keptText, freshText) && all;
    }
    return all;
}

// Renders value a text per field, each by its field's rendering.
template <class T, std::size_t N>
FieldTexts<N> Texts(const Fields<T, N>& fields, const T& value) {
    FieldTexts<N> texts;
    for (std::size_t f = 0; f < N; ++f)
        if (fields[f].text) fields[f].text(value, texts[f]);
    return texts;
}

// Judges the renderings of a value kept in place, before and after, field by field.
template <class T, std::size_t N>
bool Judge(Use& use, const Fields<T, N>& fields, const FieldTexts<N>& kept,
           const FieldTexts<N>& fresh) {
    use.EndFresh();
    bool all = true;
    for (std::size_t f = 0; f < N; ++f) {
        // A blinded field's texts are never found different, however it is blinded.
        if (fields[f].name.empty() || use.Blinded(fields[f].name) != Blinding::None) continue;
        all = use.JudgeField(fields[f].name, kept[f], fresh[f]) && all;
    }
    return all;
}

// The whole of a reuse where the fresh value is computed by a call: kept with the mode off, else
// fresh(), judged against kept (planted in first where a test planted a stale value) by the fields'
// list, and answered: the caller keeps the answer in kept's place.
template <class T, std::size_t N, class Which, class Fresh>
T Reused(Kind kind, const Made& made, Which&& which, T& kept, Fresh&& fresh,
         const Fields<T, N>& fields, std::source_location at = std::source_location::current()) {
    Use use(kind, made, std::forward<Which>(which));
    if (use.Serves()) return kept;
    Plant(use, fields, kept, at);
    T now = std::forward<Fresh>(fresh)();
    Judge(use, fields, kept, now);
    return now;
}

// The field Get names in value: a member pointer, or a function handed the value that answers a
// reference to the field (a lambda reaching into a member of a member).
template <auto Get, class T>
constexpr decltype(auto) FieldOf(T& value) {
    if constexpr (std::is_member_object_pointer_v<decltype(Get)>)
        return (value.*Get);
    else
        return Get(value);
}

// Fields of the common shapes, compared by ==: a flag, a number (an integer or an enumeration), a
// text. Get names the field (FieldOf).
template <class T, auto Get>
constexpr Field<T> FlagField(std::string_view name) {
    return {
        name,
        [](const T& kept, const T& fresh) { return FieldOf<Get>(kept) == FieldOf<Get>(fresh); },
        [](const T& value, std::string& text) { text += FieldOf<Get>(value) ? "yes\n" : "no\n"; },
        [](T& kept, const Stale& stale) {
            bool flag = FieldOf<Get>(kept);
            stale.Change(flag);
            FieldOf<Get>(kept) = flag;
            return true;
        }};
}

template <class T, auto Get>
constexpr Field<T> NumberField(std::string_view name) {
    return {name,
            [](const T& kept, const T& fresh) { return FieldOf<Get>(kept) == FieldOf<Get>(fresh); },
            [](const T& value, std::string& text) {
                text += std::to_string(static_cast<std::uint64_t>(FieldOf<Get>(value))) + "\n";
            },
            [](T& kept, const Stale& stale) {
                auto& field = FieldOf<Get>(kept);
                auto number = static_cast<std::uint64_t>(field);
                stale.Change(number);
                field = static_cast<std::remove_cvref_t<decltype(field)>>(number);
                return true;
            }};
}

template <class T, auto Get>
constexpr Field<T> TextField(std::string_view name) {
    return {name,
            [](const T& kept, const T& fresh) { return FieldOf<Get>(kept) == FieldOf<Get>(fresh); },
            [](const T& value, std::string& text) { text += FieldOf<Get>(value); },
            [](T& kept, const Stale& stale) {
                stale.Change(FieldOf<Get>(kept));
                return true;
            }};
}

// The value itself, where a kept value is one flag, number or text.
inline constexpr auto kWhole = [](auto& value) -> auto& {
    return value;
};

}  // namespace Common::Reuse
