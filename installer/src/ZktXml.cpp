#include "installer/src/ZktXml.h"

#include <expat.h>

#include <string>

#include "installer/winhost/Texts.h"
#include "installer/winhost/WinHost.h"

namespace {

bool IsXmlSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// What the handlers share during one parse.
struct ParseState {
    CZktXMLNode* current = nullptr;
    bool textAllowed = true;
    bool inCdata = false;
    bool newTextPending = false;
    CZktXMLNode* currentText = nullptr;
};

void XMLCALL OnElementStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<ParseState*>(user);
    state->textAllowed = true;
    state->newTextPending = true;
    std::vector<CStr> list;
    for (const XML_Char** a = attributes; a && *a; ++a) list.push_back(WideFromUtf8(*a));
    auto* node = new CZktXMLNode(WideFromUtf8(name).Text(), list, CZktXMLNode::kElement);
    state->current->InsertChild(node);
    state->current = node;
}

void XMLCALL OnElementEnd(void* user, const XML_Char*) {
    auto* state = static_cast<ParseState*>(user);
    if (state->current->Parent()) state->current = state->current->Parent();
}

void XMLCALL OnCdataStart(void* user) {
    auto* state = static_cast<ParseState*>(user);
    state->textAllowed = true;
    state->inCdata = true;
    auto* node = new CZktXMLNode(u"#CDATA", {}, CZktXMLNode::kTextNode);
    state->current->InsertChild(node);
    state->current = node;
}

void XMLCALL OnCdataEnd(void* user) {
    auto* state = static_cast<ParseState*>(user);
    state->textAllowed = false;
    state->inCdata = false;
    if (state->current->Parent()) state->current = state->current->Parent();
}

void XMLCALL OnCharacters(void* user, const XML_Char* characters, int count) {
    auto* state = static_cast<ParseState*>(user);
    if (count <= 0) return;
    const std::u16string text = WinHost::FromUtf8(characters, static_cast<std::size_t>(count));
    if (text.empty()) return;
    if (state->inCdata) {
        state->current->AppendText(text);
        return;
    }
    if (!state->textAllowed) return;
    if (state->newTextPending) {
        if (IsXmlSpace(text[0])) {
            state->textAllowed = false;
            return;
        }
        auto* node = new CZktXMLNode(u"#TEXT", {}, CZktXMLNode::kTextNode);
        node->SetText(text.c_str(), text.size());
        if (state->current->FirstChild() == nullptr) {
            state->current->InsertChild(node);
            state->currentText = node;
        } else {
            delete node;  // text after a child element is dropped
            state->currentText = nullptr;
        }
        state->newTextPending = false;
        return;
    }
    if (IsXmlSpace(text[0])) return;
    if (state->currentText) state->currentText->AppendText(text);
}

}  // namespace

CZktXMLNode::CZktXMLNode(const char16_t* name, const std::vector<CStr>& attributes, int type)
    : type_(type), name_(name), attributes_(attributes) {}

CZktXMLNode::~CZktXMLNode() {
    std::vector<CZktXMLNode*> pending;
    if (firstChild_) pending.push_back(firstChild_);
    if (nextSibling_) pending.push_back(nextSibling_);
    firstChild_ = nextSibling_ = nullptr;
    while (!pending.empty()) {
        CZktXMLNode* node = pending.back();
        pending.pop_back();
        if (node->firstChild_) pending.push_back(node->firstChild_);
        if (node->nextSibling_) pending.push_back(node->nextSibling_);
        node->firstChild_ = node->nextSibling_ = nullptr;
        delete node;
    }
}

const char16_t* CZktXMLNode::Attribute(const char16_t* name) const {
    if (name == nullptr) return nullptr;
    for (std::size_t i = 0; i + 1 < attributes_.size(); i += 2)
        if (attributes_[i] == name) return attributes_[i + 1].Text();
    return nullptr;
}

CZktXMLNode* CZktXMLNode::FindChild(const char16_t* name) const {
    for (CZktXMLNode* n = firstChild_; n; n = n->nextSibling_)
        if (name && n->name_ == name) return n;
    return nullptr;
}

CZktXMLNode* CZktXMLNode::NextNamedSibling() const {
    for (CZktXMLNode* n = nextSibling_; n; n = n->nextSibling_)
        if (n->name_ == name_) return n;
    return nullptr;
}

void CZktXMLNode::SetText(const char16_t* text, std::size_t length) {
    text_.assign(text ? text : u"", text ? length : 0);
}

void CZktXMLNode::InsertChild(CZktXMLNode* child) {
    child->parent_ = this;
    if (firstChild_ == nullptr) {
        firstChild_ = child;
    } else {
        child->nextSibling_ = firstChild_->nextSibling_;
        firstChild_->nextSibling_ = child;
    }
}

const char16_t* CZktXMLNode::FirstText() const {
    return firstChild_ && firstChild_->type_ == kTextNode && firstChild_->name_ == u"#TEXT"
               ? firstChild_->text_.Text()
               : nullptr;
}

CZktXMLReader::CZktXMLReader() = default;

CZktXMLReader::~CZktXMLReader() {
    Clear();
}

void CZktXMLReader::Reset() {
    if (loaded_ || root_) Clear();
    root_ = new CZktXMLNode(u"#DOCROOT", {}, CZktXMLNode::kElement);
}

void CZktXMLReader::Clear() {
    delete root_;
    root_ = nullptr;
    loaded_ = false;
}

int CZktXMLReader::Load(const char16_t* fileName) {
    Reset();
    if (root_ == nullptr) return 1;
    if (loaded_) return 2;
    std::string bytes;
    const std::uint32_t error = WinHost::Current().files.ReadFile(fileName ? fileName : u"", bytes);
    if (error == WinHost::kErrorReadFault) return 4;
    if (error != WinHost::kErrorSuccess) return 3;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) return 5;
    ParseState state;
    state.current = root_;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnElementStart, OnElementEnd);
    XML_SetCharacterDataHandler(parser, OnCharacters);
    XML_SetCdataSectionHandler(parser, OnCdataStart, OnCdataEnd);
    const bool parsed =
        bytes.size() <= static_cast<std::size_t>(INT32_MAX) &&
        XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    if (!parsed) {
        Reset();  // the root alone
        return 5;
    }
    loaded_ = true;
    return 0;
}

CZktXMLNode* CZktXMLReader::FindChild(const CZktXMLNode* node, const char16_t* name,
                                      const char16_t* attributeName,
                                      const char16_t* attributeValue) const {
    if (!loaded_ || name == nullptr) return nullptr;
    const CZktXMLNode* start = node ? node : root_;
    for (CZktXMLNode* n = start->FirstChild(); n; n = n->NextSibling()) {
        if (n->Name() != name) continue;
        if (attributeName && attributeValue) {
            const char16_t* value = n->Attribute(attributeName);
            if (value == nullptr || CStr(value).CompareNoCase(attributeValue) != 0) continue;
        }
        return n;
    }
    return nullptr;
}
