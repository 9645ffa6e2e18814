#pragma once

#include <atomic>

#include "platform/base/Uuid.hpp"

namespace veradon {

// One operation on the shared update gate for work that finishes on a background thread: opened on
// construction, closed by `end()` on the main thread once the work's outcome has been applied. When
// the outcome never arrives (the window that started the work closed, so its continuation was
// dropped), the destructor closes the operation in a later turn of the application's main thread,
// so finished work never holds back an update.
//
// Threading: construct and `end` on the main thread; the destructor may run on any thread.
class UpdateGateOperation {
public:
    UpdateGateOperation();
    ~UpdateGateOperation();
    UpdateGateOperation(const UpdateGateOperation&) = delete;
    UpdateGateOperation& operator=(const UpdateGateOperation&) = delete;

    // Closes the operation; later calls do nothing.
    void end();

private:
    Uuid id_;
    std::atomic<bool> ended_{false};
};

} // namespace veradon
