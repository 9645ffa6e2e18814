#pragma once

// The application library's types as QML sees them. The library links QtCore only, so its types
// are registered here, in the QML module, as foreign types.

#include <QtQml/qqml.h>

#include "app/presenters/ResultsCleanupController.hpp"
#include "app/presenters/FolderComparisonController.hpp"
#include "app/presenters/IncomingReviewController.hpp"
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

struct IncomingReviewControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::IncomingReviewController)
    QML_NAMED_ELEMENT(IncomingReviewController)
};

struct FolderComparisonControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::FolderComparisonController)
    QML_NAMED_ELEMENT(FolderComparisonController)
    QML_UNCREATABLE("A folder comparison is presented by the review window.")
};

} // namespace veradon
