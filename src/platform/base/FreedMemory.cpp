/*
 * Asks glibc to release free heap memory; elsewhere it does nothing.
 */
#include "platform/base/FreedMemory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace veradon::freed_memory {

void giveBack() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace veradon::freed_memory
