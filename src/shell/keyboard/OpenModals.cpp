#include "shell/keyboard/OpenModals.hpp"

#include <algorithm>

#include "shell/keyboard/PopupFocus.hpp"

namespace veradon {

namespace {

// Tells the modals when a tracked panel hides or goes. Qt Quick Dialogs declare the signal; their
// class is not public, so it is reached by name.
class PanelWatch : public QObject {
    Q_OBJECT
public:
    explicit PanelWatch(QObject& panel) : QObject(&panel) { connect(&panel, SIGNAL(visibleChanged()), this, SLOT(changed())); }
    ~PanelWatch() override { OpenModals::forgetHiddenPanels(); }

private slots:
    void changed() { OpenModals::forgetHiddenPanels(); }
};

} // namespace

QList<OpenModals*>& OpenModals::all() {
    static QList<OpenModals*> list;
    return list;
}

QList<OpenModals::Panel>& OpenModals::panels() {
    static QList<Panel> list;
    return list;
}

void OpenModals::trackPanel(QObject& panel, QQuickWindow& window) {
    panels().append({&panel, &window});
    new PanelWatch(panel);
    modalsChanged();
}

void OpenModals::forgetHiddenPanels() {
    panels().removeIf([](const Panel& open) { return !open.panel || !open.panel->property("visible").toBool(); });
    modalsChanged();
}

OpenModals::OpenModals(QObject* parent) : QObject(parent) { all().append(this); }

OpenModals::~OpenModals() { all().removeAll(this); }

void OpenModals::setWindow(QQuickWindow* window) {
    if (window_ == window) return;
    window_ = window;
    emit windowChanged();
    refresh();
}

void OpenModals::modalsChanged() {
    // A copy: an instance may go while another's binding runs.
    const QList<OpenModals*> instances = all();
    for (OpenModals* instance : instances) {
        if (all().contains(instance)) instance->refresh();
    }
}

void OpenModals::refresh() {
    const QList<Panel>& open = panels();
    const bool any = window_ && (PopupFocus::isAnyOpenIn(window_) ||
                                 std::any_of(open.begin(), open.end(), [this](const Panel& panel) {
                                     return panel.window == window_ && panel.panel && panel.panel->property("visible").toBool();
                                 }));
    if (any == any_) return;
    any_ = any;
    emit anyChanged();
}

} // namespace veradon

#include "OpenModals.moc"
