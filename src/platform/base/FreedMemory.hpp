#pragma once

namespace veradon::freed_memory {

// Hands the memory that the allocator keeps free, in every thread's arena, back to the system. A
// scan's workers free hundreds of megabytes when it ends; without this the process keeps them, and
// each rescan's workers grow other arenas, so the process's size climbs scan after scan while the
// memory in use stays the same. Takes a few milliseconds; call it off the main thread.
void giveBack();

} // namespace veradon::freed_memory
