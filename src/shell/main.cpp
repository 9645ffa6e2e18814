// The Veradon desktop application: one main window over the window's scan session model.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

#include "app/session/ScanViewModel.hpp"
#include "shell/ShellSetup.hpp"

int main(int argc, char** argv) {
    veradon::shell::prepareProcess();
    QGuiApplication application(argc, argv);
    veradon::shell::prepareApplication(application);

    veradon::ScanViewModel model(veradon::ScanViewModelRole::windowSession, true);
    QQmlApplicationEngine engine;
    veradon::shell::prepareEngine(engine);
    engine.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&model)},
                                 {QStringLiteral("restoresLastAnalysis"), true}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/veradon/MainWindow.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    return application.exec();
}
