// The pieces of the HTML and text report writers that tests and the text scanner reach.
#pragma once

#include <string>

#include "COMMON/src/Streams.h"
#include "LIBKVTSDL/src/ReportTree.h"

namespace KVTSDL_PRIVATE {

// & < > " ' / % | as entities (the ampersand first).
std::string EscapeHTML(const std::string& text);
// Links from the top of the report through every ancestor device down to node, each followed
// by the breadcrumb separator.
std::string BuildHTMLPath(const Property& node);
void WriteHTMLProperty(Common::OutputStream& stream, const Property& node);
void WriteHTMLDeviceLinks(const Property& node, Common::OutputStream& stream);

// One node of the text report at depth (3 spaces each).
void WriteTextProperty(Common::OutputStream& stream, const Property& node, int depth);
void WriteSSDWearTextProperty(Common::OutputStream& stream, const Property& node, int depth);
// The title of node: text (or the node's id and variation when text is empty) behind every
// ancestor's marketing name and separator.
std::string BuildTextPath(const Property& node, const std::string& text,
                          const std::string& separator);
// text, starting at startColumn, wrapped at column 160 with continuation lines indented to
// startColumn; no final line end.
void WriteWrappedText(Common::OutputStream& stream, const std::string& text,
                      const std::string& lineEnd, std::size_t startColumn);

}  // namespace KVTSDL_PRIVATE
