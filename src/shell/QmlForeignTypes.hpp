#pragma once

// The application library's types as QML sees them. The library links QtCore only, so its types
// are registered here, in the QML module, as foreign types.

#include <QtQml/qqml.h>

#include "app/presenters/ResultsCleanupController.hpp"
#include "app/presenters/SettingsController.hpp"
#include "app/session/ScanViewModel.hpp"

namespace veradon {

struct ScanViewModelForeign {
    Q_GADGET
    QML_FOREIGN(veradon::ScanViewModel)
    QML_NAMED_ELEMENT(ScanViewModel)
    QML_UNCREATABLE("A scan session model is made by the application.")
};

struct ResultsCleanupControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::ResultsCleanupController)
    QML_NAMED_ELEMENT(ResultsCleanupController)
};

struct SettingsControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::SettingsController)
    QML_NAMED_ELEMENT(SettingsController)
};

} // namespace veradon
