// Core::SharedFilter<F>: the one object of a filter class that carries no state, for the
// operations that answer it from DeviceOperation::pFilterImpl.
//
// A reread asks the filter of every operation of every device (thousands of questions a command
// line): a class whose Apply reads only the device it is given (no members, nothing it writes
// between questions) answers each of them through one object, handed out as a counted handle,
// not made and destroyed per question. A class with members keeps making its own.
//
// Thread-safety: the object is made once (a function-local static); its count is atomic, and a
// filter of no state may answer on several threads at once.
#pragma once

#include <type_traits>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Filter.h"

namespace Core {

template <class F>
Common::shared_ptr<Filter> SharedFilter() {
    static_assert(std::is_base_of_v<Filter, F>, "a filter class");
    // No members beside the base's: nothing one question could leave for the next.
    static_assert(sizeof(F) == sizeof(Filter), "a filter without state");
    // Never destroyed: a question asked while the process ends still finds it.
    static const Common::shared_ptr<Filter>* const one = new Common::shared_ptr<Filter>(new F());
    return *one;
}

}  // namespace Core
