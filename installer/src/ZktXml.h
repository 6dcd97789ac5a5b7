// The XML document tree of the package descriptors: CZktXMLReader parses a whole file with Expat
// (UTF-8 inside, each callback's names and texts converted to UTF-16) into CZktXMLNode objects.
//
// The tree keeps elements with their attributes, the text that starts an element (text after a
// child element, or text starting with white space, is dropped) and CDATA sections (white space
// kept). Sibling order: an element's first child stays first and every later child is linked
// directly after it, so children A, B, C of the file read A, C, B.
#pragma once

#include <vector>

#include "installer/src/Str.h"

class CZktXMLNode {
public:
    enum Type { kUnset = -1, kElement = 0, kTextNode = 1 };

    // `attributes`: names and values alternating.
    CZktXMLNode(const char16_t* name, const std::vector<CStr>& attributes, int type);
    // Destroys the subtree and the rest of the sibling chain without recursion, so a chain or a
    // nesting of any length cannot exhaust the stack.
    virtual ~CZktXMLNode();
    CZktXMLNode(const CZktXMLNode&) = delete;
    CZktXMLNode& operator=(const CZktXMLNode&) = delete;

    // The attribute's value (names compared exactly), or null.
    const char16_t* Attribute(const char16_t* name) const;
    // The first child, or the first of its following siblings, named `name`.
    CZktXMLNode* FindChild(const char16_t* name) const;
    const CStr& Name() const { return name_; }
    const CStr& Text() const { return text_; }
    int Type() const { return type_; }
    void SetText(const char16_t* text, std::size_t length);
    void AppendText(const std::u16string& text) { text_ += text; }

    CZktXMLNode* FirstChild() const { return firstChild_; }
    CZktXMLNode* NextSibling() const { return nextSibling_; }
    CZktXMLNode* Parent() const { return parent_; }
    // The next sibling of the same name (repeated elements, in the tree's order).
    CZktXMLNode* NextNamedSibling() const;
    // Inserts `child` (owned from now on): first child, or directly after the first child.
    void InsertChild(CZktXMLNode* child);
    // The text of the first child when it is a text node, else null.
    const char16_t* FirstText() const;

private:
    int type_;
    CStr name_;
    std::vector<CStr> attributes_;
    CStr text_;
    CZktXMLNode* nextSibling_ = nullptr;  // owned
    CZktXMLNode* firstChild_ = nullptr;   // owned
    CZktXMLNode* parent_ = nullptr;
};

class CZktXMLReader {
public:
    CZktXMLReader();
    virtual ~CZktXMLReader();
    CZktXMLReader(const CZktXMLReader&) = delete;
    CZktXMLReader& operator=(const CZktXMLReader&) = delete;

    // Drops a previous document and creates a fresh root ("#DOCROOT").
    void Reset();
    // Destroys the tree; nothing is loaded afterwards.
    void Clear();
    // 0 loaded; 1 no root; 2 still loaded after the reset; 3 the file cannot be opened; 4 reading
    // failed; 5 not well formed (the tree is then the root alone).
    int Load(const char16_t* fileName);
    // Below `node` (the root when null): its first child or a following sibling named `name`,
    // and, when both are given, whose attribute `attributeName` equals `attributeValue` without
    // regard to case. Null when nothing is loaded.
    CZktXMLNode* FindChild(const CZktXMLNode* node, const char16_t* name,
                           const char16_t* attributeName = nullptr,
                           const char16_t* attributeValue = nullptr) const;
    CZktXMLNode* Root() const { return root_; }
    bool IsLoaded() const { return loaded_; }

private:
    CZktXMLNode* root_ = nullptr;  // owned
    bool loaded_ = false;
};
