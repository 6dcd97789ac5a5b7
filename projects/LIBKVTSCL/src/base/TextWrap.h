// Word wrapping of the command line's messages. WrapText(text, prefix, width) breaks text into
// lines of at most width characters, the first starting with prefix ("Error: "), the others with as
// many blanks. A word crossing a line end moves whole; one too long for any line is cut; a blank
// that would start a line is dropped; the text's line feeds start new lines. A line is at its end
// whenever its length is a multiple of width (zero included), so with an empty prefix a line after
// a line feed is preceded by an empty line. The result ends with a line feed only when the text
// does; width 0 or less wraps nothing.
// WordAt(text, position): the run of non-blank, non-line-feed characters around position.
// Stateless.
#pragma once

#include <cstddef>
#include <string>

namespace KVTSCL_PRIVATE {

std::string WrapText(const std::string& text, const std::string& prefix, int width);
std::string WordAt(const std::string& text, std::size_t position);

}  // namespace KVTSCL_PRIVATE
