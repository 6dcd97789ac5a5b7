#include "browser/src/operations/OperationDialogues.h"

#include <algorithm>
#include <list>
#include <random>

#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/operations/OperationRefusals.h"

namespace KVTSAL {

namespace {

struct Dialogue {
    std::string id;
    bool refusal = false;
    OperationDetailsHandle page;
    Common::vector<std::string> targets;
    Common::vector<std::string> selected;
    std::string operationId;
    std::string arrayCreated;
    // The targets as its page recorded them (TargetIdentity.h): another page opened meanwhile
    // records its own.
    TargetRecords records;
};

// Most recently used first.
std::list<Dialogue>& OpenDialogues() {
    static auto* dialogues = new std::list<Dialogue>();
    return *dialogues;
}

// 128 random bits as hexadecimal: a client learns an identity only from the answer it was
// given, and cannot guess another's.
std::string NewDialogueId() {
    static std::random_device source;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = source();
        for (int k = 0; k < 8; ++k, bits >>= 4) id += kDigits[bits & 0xF];
    }
    return id;
}

std::string PageIdOf(const NameValueList& pairs) {
    for (const auto& pair : pairs)
        if (pair.first == kPageIdName) return pair.second;
    return std::string();
}

NameValueList WithoutPageId(const NameValueList& pairs) {
    NameValueList kept;
    for (const auto& pair : pairs)
        if (pair.first != kPageIdName) kept.PushBack(pair);
    return kept;
}

// The browser layer's current operation as the dialogue keeps it.
void Keep(Dialogue& dialogue) {
    const KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    dialogue.page = globals.currentOperationPage;
    dialogue.targets = globals.OperationDeviceIds;
    dialogue.selected = globals.SelectedDeviceIds;
    dialogue.operationId = globals.currentOperationId;
    dialogue.arrayCreated = globals.arrayCreatedInDialogue;
    dialogue.records = RecordedOperationTargets();
}

DialoguePage Start(bool refusal) {
    std::list<Dialogue>& dialogues = OpenDialogues();
    Dialogue dialogue;
    dialogue.id = NewDialogueId();
    dialogue.refusal = refusal;
    Keep(dialogue);
    dialogues.push_front(dialogue);
    while (dialogues.size() > kOpenDialogueLimit) dialogues.pop_back();
    return DialoguePage{dialogue.page, dialogue.id};
}

bool SameIds(const Common::vector<std::string>& a, const Common::vector<std::string>& b) {
    if (a.Size() != b.Size()) return false;
    for (std::size_t i = 0; i < a.Size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The dialogue's devices selected again when another page changed the selection (which also
// makes their controller the master device again); false when they are gone.
bool Reselect(const Dialogue& dialogue) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    if (dialogue.selected.Empty() || SameIds(dialogue.selected, globals.SelectedDeviceIds))
        return true;
    if (!globals.deviceManager.SelectDevice(dialogue.selected[0])) return false;
    return dialogue.selected.Size() == 1 || globals.deviceManager.SelectDevices(dialogue.selected);
}

// A page answering a submission that runs nothing.
DialoguePage Refusal(const char* reason) {
    OperationDetailsHandle page(new OperationDetails(std::string()));
    page->Status = "ExecutedWithError";
    page->Notes.PushBack(OperationMessage("ERROR", reason));
    page->Buttons.PushBack(OperationButton("STR_DISMISS", true, kActionDismiss));
    return DialoguePage{page, std::string()};
}

}  // namespace

DialoguePage OpenOperationPage(const std::string& operationId, const std::string& deviceId,
                               const std::string& identity) {
    // A new dialogue has made no array yet.
    KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue.clear();
    bool refused = false;
    GetOfferedOperationDetails(operationId, deviceId, identity, refused);
    return Start(refused);
}

DialoguePage OpenCombinedOperationPage(const std::string& operationId) {
    KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue.clear();
    bool refused = false;
    GetOfferedCombineOperationDetails(operationId, refused);
    return Start(refused);
}

DialoguePage SubmitOperationPage(const NameValueList& pairs) {
    const std::string id = PageIdOf(pairs);
    std::list<Dialogue>& dialogues = OpenDialogues();
    const auto found = std::find_if(dialogues.begin(), dialogues.end(),
                                    [&id](const Dialogue& d) { return !id.empty() && d.id == id; });
    if (found == dialogues.end()) return Refusal(kErrorPageNotOpen);
    dialogues.splice(dialogues.begin(), dialogues, found);
    Dialogue& dialogue = dialogues.front();
    if (dialogue.refusal) return DialoguePage{dialogue.page, dialogue.id};
    if (!Reselect(dialogue)) {
        dialogues.pop_front();
        return Refusal(kErrorDeviceGone);
    }
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    globals.currentOperationPage = dialogue.page;
    globals.OperationDeviceIds = dialogue.targets;
    globals.currentOperationId = dialogue.operationId;
    globals.arrayCreatedInDialogue = dialogue.arrayCreated;
    RestoreOperationTargets(dialogue.records);
    const NameValueList values = WithoutPageId(pairs);
    const bool fresh = dialogue.page && AnswersWithFreshPage(*dialogue.page, values);
    ExecuteOperation(values);
    // The fresh page a result page answers is a dialogue of its own: this one keeps its result,
    // so the same submission sent again (a double click, a retry) never runs a second time.
    if (fresh) return Start(false);
    Keep(dialogue);
    return DialoguePage{dialogue.page, dialogue.id};
}

bool OpenPageTarget(const NameValueList& pairs, std::string& operationId, std::string& deviceId) {
    const std::string id = PageIdOf(pairs);
    if (id.empty()) return false;
    for (const Dialogue& dialogue : OpenDialogues()) {
        if (dialogue.id != id) continue;
        if (dialogue.refusal || dialogue.targets.Size() != 1) return false;
        operationId = dialogue.operationId;
        deviceId = dialogue.targets[0];
        return true;
    }
    return false;
}

void CloseOperationPage(const NameValueList& pairs) {
    CancelOperation();
    const std::string id = PageIdOf(pairs);
    if (id.empty()) return;
    std::list<Dialogue>& dialogues = OpenDialogues();
    const auto found = std::find_if(dialogues.begin(), dialogues.end(),
                                    [&id](const Dialogue& d) { return d.id == id; });
    if (found == dialogues.end()) return;
    const std::string planned = found->refusal ? std::string() : found->arrayCreated;
    dialogues.erase(found);
    // A create cancelled keeps nothing planned: the array its dialogue made and gave no logical
    // drive goes (the dialogue's own Cancel asks first; a page closed otherwise goes too).
    if (!planned.empty()) DropPlannedArray(planned);
}

void CloseAllOperationPages() {
    OpenDialogues().clear();
}

}  // namespace KVTSAL
