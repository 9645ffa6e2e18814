#include "shell/dialogs/QtFilePanelAccess.hpp"

#include <functional>
#include <string>

#include <QKeyEvent>
#include <QQmlContext>
#include <QQmlProperty>

#include "core/base/Localization.hpp"
#include "shell/keyboard/PopupFocus.hpp"

namespace veradon::shell {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Text.Wrap: at word boundaries, within a word only where one does not fit on a line.
constexpr int kWrapAtWords = 4;

// The first item below `root` (itself included) that `matches`.
QQuickItem* findBelow(QQuickItem* root, const std::function<bool(QQuickItem*)>& matches) {
    if (!root) return nullptr;
    if (matches(root)) return root;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findBelow(child, matches)) return found;
    }
    return nullptr;
}

void forEachBelow(QQuickItem* root, const std::function<void(QQuickItem*)>& visit) {
    if (!root) return;
    visit(root);
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) forEachBelow(child, visit);
}

} // namespace

bool QtFilePanelAccess::attach(QObject& panel, QQuickWindow& window, QQuickItem* openedFrom) {
    QQuickItem* root = window.contentItem();
    while (root && root->parentItem()) root = root->parentItem();
    // Qt's panel draws in a popup of the window's overlay, whose content is its file list.
    QQuickItem* list = findBelow(root, [](QQuickItem* item) {
        return item->isVisible() && item->objectName() == QStringLiteral("fileDialogListView");
    });
    QQuickItem* drawnIn = list;
    while (drawnIn && drawnIn->parentItem() && !drawnIn->parentItem()->inherits("QQuickOverlay")) drawnIn = drawnIn->parentItem();
    if (!drawnIn || !drawnIn->parentItem()) return false;
    new QtFilePanelAccess(panel, *drawnIn);
    // The popup that draws there holds its item.
    if (QObject* popup = drawnIn->parent(); popup && PopupFocus::popupItem(*popup) == drawnIn) {
        PopupFocus::followOpen(*popup, openedFrom);
    }
    return true;
}

QtFilePanelAccess::QtFilePanelAccess(QObject& panel, QQuickItem& drawnIn) : QObject(&panel), panel_(&panel), drawnIn_(&drawnIn) {
    nameField_ = findBelow(&drawnIn, [](QQuickItem* item) { return item->objectName() == QStringLiteral("fileNameTextField"); });
    if (nameField_) nameField_->installEventFilter(this);
    // Rows come and go with the folder shown and the scrolling: each new one is named too.
    if (QQuickItem* list = findBelow(&drawnIn, [](QQuickItem* item) { return item->objectName() == QStringLiteral("fileDialogListView"); })) {
        if (auto* rows = list->property("contentItem").value<QQuickItem*>()) {
            connect(rows, &QQuickItem::childrenChanged, this, &QtFilePanelAccess::nameControls);
        }
    }
    // The path's buttons are made anew for each folder shown.
    connect(&panel, SIGNAL(currentFolderChanged()), this, SLOT(folderChanged()));
    // A long title (the export's) shows whole on a narrow window, on more lines.
    if (QQuickItem* title = findBelow(&drawnIn, [](QQuickItem* item) { return item->objectName() == QStringLiteral("dialogTitleBarLabel"); })) {
        title->setProperty("elide", int(Qt::ElideNone));
        title->setProperty("wrapMode", kWrapAtWords);
    }
    nameControls();
}

void QtFilePanelAccess::folderChanged() {
    QMetaObject::invokeMethod(this, &QtFilePanelAccess::nameControls, Qt::QueuedConnection);
}

void QtFilePanelAccess::name(QQuickItem* item, const QString& text) const {
    // The attached property is found through the imports of the panel's own file.
    QQmlContext* context = panel_ ? qmlContext(panel_) : nullptr;
    if (!item || !context) return;
    QQmlProperty(item, QStringLiteral("Accessible.name"), context).write(text);
}

void QtFilePanelAccess::nameControls() {
    if (!drawnIn_ || !panel_) return;
    name(drawnIn_, panel_->property("title").toString());
    forEachBelow(drawnIn_, [this](QQuickItem* item) {
        if (item->inherits("QQuickFileDialogDelegate")) {
            name(item, item->property("fileName").toString());
        } else if (item->inherits("QQuickAbstractButton") && !item->property("text").toString().isEmpty()) {
            // The folders of the path and the buttons of the button box show their text only.
            name(item, item->property("text").toString());
        } else if (item->inherits("QQuickFolderBreadcrumbBar")) {
            name(item->property("upButton").value<QQuickItem*>(), qs(L10n::tr("Enclosing Folder")));
            name(item->property("textField").value<QQuickItem*>(), qs(L10n::tr("Location")));
        } else if (item == nameField_) {
            name(item, qs(L10n::tr("File name")));
        } else if (item->inherits("QQuickComboBox")) {
            name(item, qs(L10n::tr("File type")));
        }
    });
}

bool QtFilePanelAccess::eventFilter(QObject* watched, QEvent* event) {
    if (watched == nameField_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The field takes the name first; the answer follows once it has.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QMetaObject::invokeMethod(this, &QtFilePanelAccess::acceptIfAble, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void QtFilePanelAccess::acceptIfAble() {
    if (!drawnIn_ || !panel_) return;
    const QString accept = panel_->property("acceptLabel").toString();
    QQuickItem* button = findBelow(drawnIn_, [&](QQuickItem* item) {
        return item->inherits("QQuickAbstractButton") && item->property("text").toString() == accept;
    });
    // The button box answers its button's click as the panel's accept.
    if (button && button->isVisible() && button->isEnabled()) QMetaObject::invokeMethod(button, "clicked");
}

} // namespace veradon::shell
