// Word wrapping of the command line's messages.
//
// WrapText(text, prefix, width) breaks text into lines of at most width characters: the first
// line starts with prefix ("Error: "), the others with as many blanks as prefix is long. A word
// that crosses a line end moves to the next line whole; a word too long for any line is cut at
// the line ends; a blank that would start a line is dropped; the text's own line feeds start new
// lines. A line is at its end whenever its length is a multiple of width (zero included), so with
// an empty prefix a line that starts after a line feed is preceded by an empty line. The result
// ends with a line feed only when the text does (then followed by the indentation). A width of 0
// or less wraps nothing.
//
// WordAt(text, position): the run of characters other than blanks and line feeds around position.
//
// Thread-safety: stateless.
#pragma once

#include <cstddef>
#include <string>

namespace KVTSCL_PRIVATE {

std::string WrapText(const std::string& text, const std::string& prefix, int width);
std::string WordAt(const std::string& text, std::size_t position);

}  // namespace KVTSCL_PRIVATE
