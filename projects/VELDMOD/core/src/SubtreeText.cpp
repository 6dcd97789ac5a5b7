#include "VELDMOD/core/src/SubtreeText.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Core {

namespace {

// The subtree's fields, in kSubtreeFields' order; the lists among them in SubtreeView::lost's.
enum SubtreeTextField : std::size_t {
    kAttributesText,
    kOffersText,
    kRefusalsText,
    kAssociationsText,
    kDevicesText,
    kSubtreeTextFields
};
constexpr std::size_t LostOf(std::size_t field) {
    return field - kOffersText;
}

void AppendAttributesText(std::string& text, const AttributeSource& source,
                          const std::string& indent) {
    for (auto it = source.AttributesBegin(); it != source.AttributesEnd(); ++it)
        text += indent + it->first + "=" + source.GetAttributeString(it->first) + "\n";
}

// Evaluates the write operations waiting for their evaluation, everywhere in the subtree (or only
// at the devices of only, by their paths below path): a filter may publish attributes on another
// device than its own (its controller), which the text then holds wherever it stands.
void EvaluateOperationsBelow(const DevicePtr& device, const EvaluatedDevices* only = nullptr,
                             const std::string& path = {}) {
    const std::string at = path + "/" + device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    if (only == nullptr || only->contains(at)) device->OperationsBegin();
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it)
        EvaluateOperationsBelow(*it, only, at);
}

// Whether the view shows the write operations of device, at the path at (SubtreeView::Operations).
bool ShowsWriteOperations(const SubtreeView& view, Device& device, const std::string& at) {
    switch (view.operations) {
        case SubtreeView::Operations::All:
            return true;
        case SubtreeView::Operations::AsEvaluated:
            return !device.AreWriteOperationsPending();
        case SubtreeView::Operations::EvaluatedAs:
            break;
    }
    return view.shown != nullptr && view.shown->contains(at);
}

// The elements of one of the device's lists, a line each, in order (the list a test's stale value
// made lose one without it); shown false, the operations lists as the passes made them (the reads),
// without the write operations waiting for their evaluation.
std::vector<std::string> ListLines(const SubtreeView& view, Device& device, std::size_t field,
                                   const std::string& indent, bool shown) {
    std::vector<std::string> lines;
    if (field == kOffersText) {
        for (auto it = shown ? device.OperationsBegin() : device.ListedOperationsBegin();
             it != device.OperationsEnd(); ++it)
            lines.push_back(indent + "offers " + (*it)->GetNameText() + "\n");
    } else if (field == kRefusalsText) {
        for (auto it = shown ? device.UnavailableOperationsBegin()
                             : device.ListedUnavailableOperationsBegin();
             it != device.UnavailableOperationsEnd(); ++it) {
            std::string refusal = indent + "refuses\n";
            AppendAttributesText(refusal, **it, indent + "  ");
            lines.push_back(std::move(refusal));
        }
    } else {
        for (auto it = device.AssociationsBegin(); it != device.AssociationsEnd(); ++it) {
            std::vector<std::string> ids;
            for (auto member = (*it)->DevicesBegin(); member != (*it)->DevicesEnd(); ++member)
                ids.push_back((*member)->GetAttributeString(ATTR_NAME_UNIQUE_ID));
            std::sort(ids.begin(), ids.end());
            std::string line = indent + "association " + (*it)->GetName();
            for (const std::string& id : ids) line += " " + id;
            lines.push_back(line + "\n");
        }
    }
    const SubtreeView::Lost& lost = view.lost[LostOf(field)];
    if (lost.at == &device && lost.index < lines.size())
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(lost.index));
    return lines;
}

// The texts of device's subtree, field by field, with indent before each of its lines; what the
// view does not show is left empty. Children stand in the order of their texts. path: the unique
// ids of the path to the device's parent.
Common::Reuse::FieldTexts<5> FieldTextsAt(const SubtreeView& view, Device& device,
                                          const std::string& indent, const std::string& path) {
    Common::Reuse::FieldTexts<5> texts;
    const std::string id = device.GetAttributeString(ATTR_NAME_UNIQUE_ID);
    const std::string at = path + "/" + id;
    const std::string head = indent + "device " + id + "\n";
    texts[kAttributesText] = head;
    AppendAttributesText(texts[kAttributesText], device, indent + "  ");
    texts[kDevicesText] = head;
    if (view.shows == SubtreeView::Shows::Everything) {
        const bool shown = ShowsWriteOperations(view, device, at);
        if (shown && view.found != nullptr) view.found->insert(at);
        for (std::size_t field = kOffersText; field <= kAssociationsText; ++field) {
            std::vector<std::string> lines = ListLines(view, device, field, indent + "  ", shown);
            if (field == kOffersText && !shown)
                lines.push_back(indent + "  write operations pending\n");
            std::sort(lines.begin(), lines.end());
            if (!lines.empty()) texts[field] = head;
            for (const std::string& line : lines) texts[field] += line;
        }
    }
    if (view.shows == SubtreeView::Shows::Own) return texts;
    std::vector<Common::Reuse::FieldTexts<5>> children;
    std::size_t place = 0;
    const SubtreeView::Lost& lost = view.lost[LostOf(kDevicesText)];
    for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it, ++place) {
        children.push_back(FieldTextsAt(view, **it, indent + "  ", at));
        if (lost.at == &device && lost.index == place) children.back()[kDevicesText].clear();
    }
    std::sort(children.begin(), children.end());
    for (const Common::Reuse::FieldTexts<5>& child : children)
        for (std::size_t field = 0; field < kSubtreeTextFields; ++field)
            texts[field] += child[field];
    return texts;
}

// The first device of the subtree, depth first, whose list of field holds an element, and its
// count; for the devices, the first device with children whose children have none, so that a
// device below the top loses one where there is one.
std::pair<Device*, std::size_t> FirstWithElements(const SubtreeView& view, Device& device,
                                                  std::size_t field, const std::string& path) {
    const std::string at = path + "/" + device.GetAttributeString(ATTR_NAME_UNIQUE_ID);
    std::size_t count = 0;
    if (field == kDevicesText) {
        for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it) ++count;
        if (count == 0) return {nullptr, 0};
        for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it)
            if (const auto below = FirstWithElements(view, **it, field, at); below.first)
                return below;
        return {&device, count};
    }
    count = ListLines(view, device, field, {}, ShowsWriteOperations(view, device, at)).size();
    if (count > 0) return {&device, count};
    for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it)
        if (const auto below = FirstWithElements(view, **it, field, at); below.first) return below;
    return {nullptr, 0};
}

// A test's stale value as the subtree is rendered: the list of field (Offers ... Devices) loses an
// element at the first device holding one.
template <std::size_t Field>
bool LoseAsRendered(SubtreeView& view, const Common::Reuse::Stale& stale) {
    if (!view.device || (Field != kDevicesText && view.shows != SubtreeView::Shows::Everything) ||
        (Field == kDevicesText && view.shows == SubtreeView::Shows::Own))
        return false;
    const auto [at, count] = FirstWithElements(view, *view.device, Field, {});
    if (at == nullptr) return false;
    view.lost[LostOf(Field)] = {at, stale.Lose(count)};
    return true;
}

}  // namespace

bool ChangeInPlace(SubtreeView& view, const Common::Reuse::Stale& stale) {
    if (!view.device) return false;
    DevicePtr target;
    std::string name;
    if (view.shows != SubtreeView::Shows::Own) {
        DeviceFinder finder(view.device);
        finder.AddAttribute(ATTR_NAME_TYPE, AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        target = finder.FindFirst(DeviceFinder::DIRECTION_DOWN);
        name = ATTR_NAME_STATUS;
    }
    if (!target || !target->HasAttribute(name)) {
        target = view.device;
        name = std::string(view.ownAttribute);
    }
    const AttributeValue* value = target->FindAttribute(name);
    if (value == nullptr) return false;
    view.changed = target;
    view.changedName = name;
    view.was = *value;
    std::string text = value->ToString();
    stale.Change(text);
    target->SetAttribute(name, AttributeValue(text));
    return true;
}

const Common::Reuse::Fields<SubtreeView, 5> kSubtreeFields = {{
    {"attributes", nullptr, nullptr, ChangeInPlace},
    {"offers", nullptr, nullptr, LoseAsRendered<kOffersText>},
    {"refusals", nullptr, nullptr, LoseAsRendered<kRefusalsText>},
    {"associations", nullptr, nullptr, LoseAsRendered<kAssociationsText>},
    {"devices", nullptr, nullptr, LoseAsRendered<kDevicesText>},
}};

Common::Reuse::FieldTexts<5> SubtreeFieldTexts(const SubtreeView& view) {
    if (!view.device) return {};
    // Shown as evaluated, nothing is; read afresh beside such a tree, only what was there.
    if (view.shows == SubtreeView::Shows::Everything &&
        view.operations != SubtreeView::Operations::AsEvaluated)
        EvaluateOperationsBelow(view.device, view.operations == SubtreeView::Operations::EvaluatedAs
                                                 ? view.shown
                                                 : nullptr);
    return FieldTextsAt(view, *view.device, "", {});
}

void PutBack(SubtreeView& view) {
    if (!view.changed) return;
    if (view.was)
        view.changed->SetAttribute(view.changedName, *view.was);
    else
        view.changed->RemoveAttribute(view.changedName);
    view.changed.Reset();
}

std::string SubtreeText(const DevicePtr& device) {
    std::string text;
    for (const std::string& field : SubtreeFieldTexts(SubtreeView(device))) text += field;
    return text;
}

namespace {

// Whether a set's entry counts in the comparison: every one, or every one but the time a read took
// (a read's result).
bool EveryAttribute(std::string_view) {
    return true;
}

bool AllButPerformTime(std::string_view name) {
    return name != ATTR_NAME_PERFORM_TIME;
}

using AttributeIterator = AttributeSource::const_iterator;

// The next entry from it on that counts.
template <bool (*Counts)(std::string_view)>
AttributeIterator Counted(AttributeIterator it, AttributeIterator end) {
    while (it != end && !Counts(it->first)) ++it;
    return it;
}

// The names of a set of attributes in order, and whether two sets hold the same.
template <bool (*Counts)(std::string_view)>
bool SameAttributeNames(const AttributeSource& kept, const AttributeSource& fresh) {
    const AttributeIterator xEnd = kept.AttributesEnd(), yEnd = fresh.AttributesEnd();
    auto x = Counted<Counts>(kept.AttributesBegin(), xEnd);
    auto y = Counted<Counts>(fresh.AttributesBegin(), yEnd);
    for (; x != xEnd && y != yEnd;
         x = Counted<Counts>(x + 1, xEnd), y = Counted<Counts>(y + 1, yEnd))
        if (x->first != y->first) return false;
    return x == xEnd && y == yEnd;
}

template <bool (*Counts)(std::string_view)>
void AttributeNamesText(const AttributeSource& source, std::string& text) {
    for (auto it = source.AttributesBegin(); it != source.AttributesEnd(); ++it)
        if (Counts(it->first)) text += it->first + "\n";
}

// Whether every name both sets hold has the same value in each: side by side while the names
// agree, else looked up.
template <bool (*Counts)(std::string_view)>
bool SameAttributeValues(const AttributeSource& kept, const AttributeSource& fresh) {
    auto x = kept.AttributesBegin();
    auto y = fresh.AttributesBegin();
    for (; x != kept.AttributesEnd() && y != fresh.AttributesEnd() && x->first == y->first;
         ++x, ++y)
        if (Counts(x->first) && !x->second.Equals(y->second)) return false;
    for (; x != kept.AttributesEnd(); ++x)
        if (const AttributeValue* value = fresh.FindAttribute(x->first);
            Counts(x->first) && value != nullptr && !x->second.Equals(*value))
            return false;
    return true;
}

template <bool (*Counts)(std::string_view)>
void AttributeValuesText(const AttributeSource& source, std::string& text) {
    for (auto it = source.AttributesBegin(); it != source.AttributesEnd(); ++it)
        if (Counts(it->first))
            text += it->first + "=" + source.GetAttributeString(it->first) + "\n";
}

template <bool (*Counts)(std::string_view)>
bool LoseAttribute(AttributeSource& kept, const Common::Reuse::Stale& stale) {
    std::vector<std::string> names;
    for (auto it = kept.AttributesBegin(); it != kept.AttributesEnd(); ++it)
        if (Counts(it->first)) names.emplace_back(it->first);
    if (names.empty()) return false;
    kept.RemoveAttribute(names[stale.Lose(names.size())]);
    return true;
}

template <bool (*Counts)(std::string_view)>
bool ChangeFirstValue(AttributeSource& kept, const Common::Reuse::Stale& stale) {
    const auto first = Counted<Counts>(kept.AttributesBegin(), kept.AttributesEnd());
    if (first == kept.AttributesEnd()) return false;
    const std::string name = first->first;
    std::string text = kept.GetAttributeString(name);
    stale.Change(text);
    kept.SetAttribute(name, AttributeValue(text));
    return true;
}

template <bool (*Counts)(std::string_view)>
constexpr Common::Reuse::Fields<AttributeSource, 2> AttributeFieldsOf() {
    // The values first: the name a stale value loses is another than the first where it can be.
    return {{
        {"attribute values", SameAttributeValues<Counts>, AttributeValuesText<Counts>,
         ChangeFirstValue<Counts>},
        {"attribute names", SameAttributeNames<Counts>, AttributeNamesText<Counts>,
         LoseAttribute<Counts>},
    }};
}

}  // namespace

const Common::Reuse::Fields<AttributeSource, 2> kAttributeFields =
    AttributeFieldsOf<EveryAttribute>();
const Common::Reuse::Fields<AttributeSource, 2> kResultAttributeFields =
    AttributeFieldsOf<AllButPerformTime>();

bool SameDeviceIds(const std::vector<DevicePtr>& kept, const std::vector<DevicePtr>& fresh) {
    if (kept.size() != fresh.size()) return false;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i].Get() != fresh[i].Get() &&
            (!kept[i] || !fresh[i] ||
             kept[i]->GetAttributeString(ATTR_NAME_UNIQUE_ID) !=
                 fresh[i]->GetAttributeString(ATTR_NAME_UNIQUE_ID)))
            return false;
    return true;
}

void DeviceIdsText(const std::vector<DevicePtr>& devices, std::string& text) {
    for (const DevicePtr& device : devices)
        text +=
            (device ? device->GetAttributeString(ATTR_NAME_UNIQUE_ID) : std::string("none")) + "\n";
}

}  // namespace Core
