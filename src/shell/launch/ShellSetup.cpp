#include "shell/launch/ShellSetup.hpp"

#include <clocale>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include "shell/keyboard/FocusKeeper.hpp"
#include "shell/keyboard/FocusScroller.hpp"
#include "shell/bridges/LocalOnlyNetworkAccess.hpp"
#include "shell/images/SymbolImageProvider.hpp"
// results lists and proof inspector
#include "shell/images/ProofFrameImageProvider.hpp"

Q_IMPORT_QML_PLUGIN(veradonPlugin)
Q_IMPORT_QML_PLUGIN(VeradonStylePlugin)

namespace veradon::shell {

void prepareProcess() {
    // One look on every desktop: the Basic style draws the same everywhere and needs no theme. The
    // application's own style is Basic with a few controls changed (src/shell/style): the tooltips
    // labels and buttons draw their text as written, in the views and in Qt's own file panel.
    QQuickStyle::setStyle(QStringLiteral("VeradonStyle"));
    QQuickStyle::setFallbackStyle(QStringLiteral("Basic"));
}

void prepareApplication(QGuiApplication& application) {
    std::setlocale(LC_NUMERIC, "C");
    application.setApplicationName(QStringLiteral("Veradon"));
    application.setOrganizationName(QStringLiteral("Veradon"));
    const QString family = QStringLiteral("DejaVu Sans");
    if (QFontDatabase::families().contains(family)) {
        QFont font(family);
        font.setPixelSize(13);
        QGuiApplication::setFont(font);
    }
    FocusScroller::install(application);
    FocusKeeper::install(application);
}

void prepareEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider());
    // results lists and proof inspector
    engine.addImageProvider(QStringLiteral("proof"), new ProofFrameImageProvider());
    // Nothing a view shows loads anything from the network (the engine does not own its factory).
    static LocalOnlyNetworkAccess localOnly;
    engine.setNetworkAccessManagerFactory(&localOnly);
}

} // namespace veradon::shell
