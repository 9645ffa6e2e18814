#pragma once

// The application library's types as QML sees them. The library links QtCore only, so its types
// are registered here, in the QML module, as foreign types.

#include <QtQml/qqml.h>

#include "app/presenters/ResultsCleanupController.hpp"
// results lists, proof inspector and sheets
#include "app/presenters/BundleResultsPresenter.hpp"
#include "app/presenters/FileResultsPresenter.hpp"
#include "app/presenters/FolderResultsPresenter.hpp"
#include "app/presenters/ProofInspectorPresenter.hpp"
#include "app/presenters/ResultSheetsPresenter.hpp"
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

// ---- results lists, proof inspector and sheets

struct ResultsViewPresenterForeign {
    Q_GADGET
    QML_FOREIGN(veradon::ResultsViewPresenter)
    QML_NAMED_ELEMENT(ResultsViewPresenter)
    QML_UNCREATABLE("The base of the results views' presenters.")
};

struct FileResultsPresenterForeign {
    Q_GADGET
    QML_FOREIGN(veradon::FileResultsPresenter)
    QML_NAMED_ELEMENT(FileResultsPresenter)
};

struct FolderResultsPresenterForeign {
    Q_GADGET
    QML_FOREIGN(veradon::FolderResultsPresenter)
    QML_NAMED_ELEMENT(FolderResultsPresenter)
};

struct BundleResultsPresenterForeign {
    Q_GADGET
    QML_FOREIGN(veradon::BundleResultsPresenter)
    QML_NAMED_ELEMENT(BundleResultsPresenter)
};

struct ProofInspectorPresenterForeign {
    Q_GADGET
    QML_FOREIGN(veradon::ProofInspectorPresenter)
    QML_NAMED_ELEMENT(ProofInspectorPresenter)
};

struct ResultSheetsPresenterForeign {
    Q_GADGET
    QML_FOREIGN(veradon::ResultSheetsPresenter)
    QML_NAMED_ELEMENT(ResultSheetsPresenter)
};

} // namespace veradon
