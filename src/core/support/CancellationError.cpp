/*
 * Turns a stop request on the thread's current token into an exception whose message is localized
 * when it is constructed.
 */
#include "core/support/CancellationError.hpp"

#include "core/support/Localization.hpp"
#include "platform/base/CurrentStopToken.hpp"

namespace veradon {

CancellationError::CancellationError() : std::runtime_error(L10n::tr("The operation was cancelled.")) {}

void CancellationError::throwIfCancelled() {
    if (CurrentStopToken::stopRequested()) throw CancellationError();
}

} // namespace veradon
