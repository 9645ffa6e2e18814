#pragma once

// The application library's types as QML sees them. The library links QtCore only, so its types
// are registered here, in the QML module, as foreign types.

#include <QtQml/qqml.h>

#include "app/presenters/ResultsCleanupController.hpp"
#include "app/presenters/SettingsController.hpp"
#include "app/session/ScanViewModel.hpp"
// The application shell's types.
#include "app/presenters/AboutPanelContent.hpp"
#include "app/presenters/MainWindowCommands.hpp"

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

// The application shell's types.
struct MainWindowCommandsForeign {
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

} // namespace veradon
