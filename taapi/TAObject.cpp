/*
 * Bridges the variadic option calls to the virtual _set and _get, closing the va_list once they
 * return.
 */
#include "taapi/TAObject.h"

namespace qor {

int IObject::Set(const char* name, ...) {
    va_list args;
    va_start(args, name);
    int result = _set(name, args);
    va_end(args);
    return result;
}

void IObject::Get(const char* name, ...) {
    va_list args;
    va_start(args, name);
    _get(name, args);
    va_end(args);
}

}  // namespace qor
