// Device and user texts made safe for a composed display text (the "KEY|p1|p2" texts the pages and
// the console turn into words): EscapeHTML replaces & < > " ' / % | $ [ ] by their character
// references ("&" first, never twice), so an escaped text can add neither markup nor a separator;
// Param is the escaped copy of a text, for a composed text's parameter.
//
// Thread-safety: stateless.
#pragma once

#include <string>

namespace KVTSAL {

void EscapeHTML(std::string& text);
std::string Param(std::string text);

}  // namespace KVTSAL
