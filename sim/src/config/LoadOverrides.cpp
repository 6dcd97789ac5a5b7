// A controller's reply overrides: reply fields by catalogue name and feature pages by page and
// sub-page, each checked against the catalogue here so that a misnamed structure or field is a
// configuration error.

#include <cstdint>
#include <string>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "sim/src/config/ConfigCompiler.h"
#include "sim/src/controller/ReplyOverrides.h"

namespace sim::config {

bool Compiler::OverrideField(const json& fj, const std::string& at, const std::string& structure,
                             bool named, FieldOverride& f) {
    if (named) {
        if (!r_.Object(fj, at, {"structure", "field", "index", "value", "text", "comment"}) ||
            !r_.Text(fj, at, "structure", f.structure, true, 96))
            return false;
    } else if (!r_.Object(fj, at, {"field", "index", "value", "text", "comment"})) {
        return false;
    }
    if (!r_.Text(fj, at, "field", f.field, true, 96) ||
        !r_.Num(fj, at, "index", f.index, false, 0, 0xFFFF))
        return false;
    if (r_.Has(fj, "value") == r_.Has(fj, "text"))
        return r_.Fail(at, "give either a value or a text");
    if (r_.Has(fj, "value")) {
        std::uint64_t value = 0;
        if (!r_.Num(fj, at, "value", value, true, 0, ~std::uint64_t{0})) return false;
        f.number = value;
    } else {
        std::string text;
        if (!r_.Text(fj, at, "text", text, true, 1024)) return false;
        f.text = text;
    }
    const std::string why = CheckFieldOverride(f, named ? f.structure : structure);
    if (!why.empty()) return r_.Fail(at, why);
    return true;
}

bool Compiler::Overrides(const json& j, const std::string& path, ReplyOverrides& o) {
    if (!r_.Has(j, "overrides")) return true;
    StructureCatalogue::RegisterAll();
    const std::string at = Reader::At(path, "overrides");
    const json& v = j["overrides"];
    if (!r_.Object(v, at, {"fields", "featurePages", "comment"})) return false;
    const json* fields = r_.Array(v, at, "fields");
    const json* pages = r_.Array(v, at, "featurePages");
    if (!fields || !pages) return false;
    for (std::size_t i = 0; i < fields->size(); ++i) {
        FieldOverride f;
        if (!OverrideField((*fields)[i], Reader::At(Reader::At(at, "fields"), i), std::string(),
                           true, f))
            return false;
        o.fields.push_back(std::move(f));
    }
    for (std::size_t i = 0; i < pages->size(); ++i) {
        const std::string pat = Reader::At(Reader::At(at, "featurePages"), i);
        const json& pj = (*pages)[i];
        if (!r_.Object(pj, pat,
                       {"page", "subPage", "absent", "structure", "length", "fields", "comment"}))
            return false;
        std::uint8_t page = 0, subPage = 0;
        if (!r_.Num(pj, pat, "page", page, true, 0, 0xFE) ||
            !r_.Num(pj, pat, "subPage", subPage, true, 0, 0xFE))
            return false;
        if (o.FindPage(page, subPage))
            return r_.Fail(pat, "page " + std::to_string(page) + " sub-page " +
                                    std::to_string(subPage) + " is overridden twice");
        FeaturePageOverride& p = o.Page(page, subPage);
        if (!r_.Boolean(pj, pat, "absent", p.absent) ||
            !r_.Text(pj, pat, "structure", p.structure, false, 96))
            return false;
        if (!p.structure.empty() && !StructureCatalogue::StructureSize(p.structure))
            return r_.Fail(Reader::At(pat, "structure"),
                           "the catalogue has no structure \"" + p.structure + "\"");
        if (r_.Has(pj, "length")) {
            std::uint16_t length = 0;
            if (!r_.Num(pj, pat, "length", length, true, 0, 1020)) return false;
            p.length = length;
        }
        const json* pageFields = r_.Array(pj, pat, "fields");
        if (!pageFields) return false;
        if (!pageFields->empty() && p.structure.empty())
            return r_.Fail(Reader::At(pat, "structure"),
                           "missing (the page layout its fields are named in)");
        for (std::size_t k = 0; k < pageFields->size(); ++k) {
            FieldOverride f;
            if (!OverrideField((*pageFields)[k], Reader::At(Reader::At(pat, "fields"), k),
                               p.structure, false, f))
                return false;
            p.fields.push_back(std::move(f));
        }
    }
    return true;
}

}  // namespace sim::config
