#include "installer/winhost/WinHost.h"

namespace WinHost {

Text Process::ExpandVariables(const Text& text) {
    Text out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(u'%', i);
        if (open == Text::npos) break;
        const std::size_t close = text.find(u'%', open + 1);
        if (close == Text::npos) break;
        Text value;
        if (close > open + 1 && GetVariable(text.substr(open + 1, close - open - 1), value)) {
            out += text.substr(i, open - i) + value;
            i = close + 1;
        } else {
            // Not a variable: the first "%" stays, the second may open the next name.
            out += text.substr(i, close - i);
            i = close;
        }
    }
    return out + text.substr(i);
}

}  // namespace WinHost
