/*
 * Gives QML its names for classes of the application library. Each struct is an empty tag that moc
 * reads: QML_FOREIGN points the registration at the library's class, whose meta-object supplies
 * the properties, signals and methods, and QML_NAMED_ELEMENT sets the name documents write. The
 * structs with QML_UNCREATABLE stand for objects that C++ hands to QML; the others can be declared
 * in a document. The classes' headers are included in full because the registration needs complete
 * types, not forward declarations.
 */
#pragma once

// The application library's types as QML sees them. The library links QtCore only, so its types
// are registered here, in the QML module, as foreign types.

#include <QtQml/qqml.h>

#include "app/presenters/results/ResultsCleanupController.hpp"
#include "app/presenters/results/CleanupReportController.hpp"
// results lists, proof inspector and sheets
#include "app/presenters/lists/BundleResultsPresenter.hpp"
#include "app/presenters/lists/FileResultsPresenter.hpp"
#include "app/presenters/lists/FolderResultsPresenter.hpp"
#include "app/presenters/inspector/ProofInspectorPresenter.hpp"
#include "app/presenters/sheets/ResultSheetsPresenter.hpp"
// the main window
#include "app/presenters/mainwindow/ContentViewController.hpp"
#include "app/presenters/mainwindow/HelpGuideController.hpp"
#include "app/presenters/mainwindow/ScanGuideController.hpp"
#include "app/presenters/settings/SettingsController.hpp"
#include "app/presenters/review/FolderComparisonController.hpp"
#include "app/presenters/review/IncomingReviewController.hpp"
#include "app/session/ScanViewModel.hpp"
// The application shell's types.
#include "app/presenters/shell/AboutPanelContent.hpp"
#include "app/presenters/mainwindow/MainWindowCommands.hpp"
#include "app/presenters/shell/UpdateDialogController.hpp"

namespace veradon {

// Documents can use this name to type a property or reach an enum of the class, but ScanViewModel
// { } in a document is refused with the text below. ApplicationShell, for one, makes its runtime
// model in C++ with a role and a database.
struct ScanViewModelForeign {
    Q_GADGET
    QML_FOREIGN(veradon::ScanViewModel)
    QML_NAMED_ELEMENT(ScanViewModel)
    QML_UNCREATABLE("A scan session model is made by the application.")
};

// A document can declare this one itself, and the engine then constructs it without arguments, so
// the class has to keep a constructor that can be called that way.
struct ResultsCleanupControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::ResultsCleanupController)
    QML_NAMED_ELEMENT(ResultsCleanupController)
};

struct CleanupReportControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::CleanupReportController)
    QML_NAMED_ELEMENT(CleanupReportController)
};

// The explicit name matters: plain QML_ELEMENT would take the struct's own name, and documents
// would have to write SettingsControllerForeign.
struct SettingsControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::SettingsController)
    QML_NAMED_ELEMENT(SettingsController)
};

// The application shell's types.
struct MainWindowCommandsForeign {
    // Only creation is barred: on an instance that C++ provides, bindings, signal handlers and
    // method calls work as for a creatable type.
    Q_GADGET
    QML_FOREIGN(veradon::MainWindowCommands)
    QML_NAMED_ELEMENT(MainWindowCommands)
    QML_UNCREATABLE("The menus' commands are made by the window manager.")
};

struct AboutPanelContentForeign {
    Q_GADGET
    QML_FOREIGN(veradon::AboutPanelContent)
    QML_NAMED_ELEMENT(AboutPanelContent)
    QML_UNCREATABLE("The About panel's content is made by the window manager.")
};

struct UpdateDialogControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::UpdateDialogController)
    QML_NAMED_ELEMENT(UpdateDialogController)
    QML_UNCREATABLE("The update dialog's controller is made by the window manager.")
};

// ---- results lists, proof inspector and sheets

struct ResultsViewPresenterForeign {
    // Registering the base gives QML a type for properties that may hold any presenter derived
    // from it. Its header comes in through the other includes, as none above bears its name.
    Q_GADGET
    QML_FOREIGN(veradon::ResultsViewPresenter)
    QML_NAMED_ELEMENT(ResultsViewPresenter)
    QML_UNCREATABLE("The base of the results views' presenters.")
};

// A derived class needs its own entry, since the base's registration gives it no name in QML.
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

// the added-files review window
struct IncomingReviewControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::IncomingReviewController)
    QML_NAMED_ELEMENT(IncomingReviewController)
};

// Unlike the controller registered just before it, this type can't be declared in a document,
// which can only refer to a comparison it was given.
struct FolderComparisonControllerForeign {
    Q_GADGET
    QML_FOREIGN(veradon::FolderComparisonController)
    QML_NAMED_ELEMENT(FolderComparisonController)
    QML_UNCREATABLE("A folder comparison is presented by the review window.")
};

} // namespace veradon
