#pragma once

// The application library's types as QML sees them. The library links QtCore only, so its types
// are registered here, in the QML module, as foreign types.

#include <QtQml/qqml.h>

#include "app/presenters/ResultsCleanupController.hpp"
// the main window
#include "app/presenters/ContentViewController.hpp"
#include "app/presenters/HelpGuideController.hpp"
#include "app/presenters/ScanGuideController.hpp"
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

// the main window
struct ContentViewControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::ContentViewController)
    QML_NAMED_ELEMENT(ContentViewController)
};

struct ScanGuideControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::ScanGuideController)
    QML_NAMED_ELEMENT(ScanGuideController)
};

struct HelpGuideControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::HelpGuideController)
    QML_NAMED_ELEMENT(HelpGuideController)
};

} // namespace veradon
