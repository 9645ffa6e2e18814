#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "app/presenters/shell/UpdateDialogContent.hpp"

namespace veradon {

class SoftwareUpdateManager;

// The update dialog without its drawing: follows the update manager and publishes the dialog's
// content (UpdateDialogContent) for the view to bind; a button's action goes back to the manager.
// Cancel stops the check and closes the dialog, Close and Install on Quit close it (a waiting release
// stays waiting), Retry checks again, Install and Relaunch asks the manager to install and relaunch.
//
// Threading: main thread only.
class UpdateDialogController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(QString notesTitle READ notesTitle NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    // One map per button: action (its name), title, enabled, isDefault.
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY changed)

public:
    explicit UpdateDialogController(SoftwareUpdateManager* updates, QObject* parent = nullptr);
    // A dialog over facts given by the caller instead of a manager (rendering the views without
    // one); its buttons only close it. `refresh` reads the facts again.
    explicit UpdateDialogController(std::function<UpdateDialogContent::Facts()> facts, QObject* parent = nullptr);

    const UpdateDialogContent& content() const { return content_; }
    QString windowTitle() const;
    QString title() const { return QString::fromStdString(content_.title); }
    QString message() const { return QString::fromStdString(content_.message); }
    QString notes() const { return QString::fromStdString(content_.notes); }
    QString notesTitle() const;
    bool showsProgress() const { return content_.showsProgress; }
    double progress() const { return content_.progress; }
    QString progressText() const { return QString::fromStdString(content_.progressText); }
    QVariantList buttons() const;

    // Runs a button's action when that button is shown and enabled; any other name does nothing.
    Q_INVOKABLE void trigger(const QString& action);
    // Makes the content again (after the language changed).
    Q_INVOKABLE void refresh();

signals:
    void changed();
    // The dialog should close.
    void closeRequested();

private:
    QPointer<SoftwareUpdateManager> updates_;
    std::function<UpdateDialogContent::Facts()> facts_;
    UpdateDialogContent content_;
};

} // namespace veradon
