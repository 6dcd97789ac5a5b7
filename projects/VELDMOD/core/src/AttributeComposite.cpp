#include "VELDMOD/core/src/AttributeComposite.h"

namespace Core {

void AttributeComposite::ReceiveComposite(Common::shared_ptr<AttributeComposite> child) {
    children_.PushBack(child);
}

AttributeCompositeList::iterator AttributeComposite::RemoveComposite(
    Common::shared_ptr<AttributeComposite> child) {
    for (auto it = children_.Begin(); it != children_.End(); ++it)
        if (it->Get() == child.Get()) return children_.Erase(it);
    return children_.End();
}

}  // namespace Core
