#pragma once

// View tests: one offscreen GUI application per test program (software scene graph, the Basic
// style), and a harness that makes one QML type of the application's module with initial
// properties, shows it in a window, finds controls by objectName, clicks them, and waits by
// spinning the event loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QPointer>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

#include "app/session/QtTestApplication.hpp"
#include "shell/launch/ShellSetup.hpp"

namespace veradon::test {

inline QGuiApplication& guiApplication() {
    static int argc = 1;
    static char name[] = "veradon-view-tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = [] {
        // The runtime folder Qt wants, inside the test sandbox (HOME is already there).
        const std::filesystem::path runtime = std::filesystem::path(std::getenv("HOME")) / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The views run on the smallest screen they are made for: one of 1024 by 768 pixels.
        const std::filesystem::path screens = runtime / "screens.json";
        std::ofstream(screens) << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1024, "height": 768}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1);
        setenv("QT_QUICK_BACKEND", "software", 1);
        setenv("LANG", "C.UTF-8", 1);
        shell::prepareProcess();
        auto* app = new QGuiApplication(argc, argv);
        shell::prepareApplication(*app);
        return app;
    }();
    return *application;
}

// Every program that includes this makes its GUI application before its first test, whatever the
// order: a test that only waits would otherwise make a plain core application first, under which no
// later window can show.
class GuiApplicationFirst final : public ::testing::Environment {
public:
    void SetUp() override { guiApplication(); }
};
inline ::testing::Environment* const kGuiApplicationFirst = ::testing::AddGlobalTestEnvironment(new GuiApplicationFirst);

// Waits until the object is deleted, delivering the deletions asked with deleteLater on the way
// (spinning the event loop alone does not).
template <typename T>
bool waitUntilDeleted(const QPointer<T>& object, std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
    return waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return object.isNull();
        },
        timeout);
}

// Collects the warnings Qt and QML write while it lives (a binding's TypeError, a missing
// property), so a test can show that a teardown leaves none; they are still passed on. Collectors
// nest: each one alive collects every message, and the handler found before the first is called once.
class QmlWarnings {
public:
    QmlWarnings() : outer_(instance()) {
        previous_ = qInstallMessageHandler(&collect);
        instance() = this;
    }
    ~QmlWarnings() {
        qInstallMessageHandler(previous_);
        instance() = outer_;
    }
    QmlWarnings(const QmlWarnings&) = delete;
    QmlWarnings& operator=(const QmlWarnings&) = delete;

    // The messages that come from QML (a file of the module, or a binding or script error).
    QStringList qmlMessages() const {
        QStringList found;
        for (const QString& message : messages_) {
            if (message.contains(QStringLiteral("qrc:/")) || message.contains(QStringLiteral(".qml")) ||
                message.contains(QStringLiteral("TypeError")) || message.contains(QStringLiteral("ReferenceError"))) {
                found.append(message);
            }
        }
        return found;
    }

private:
    static QmlWarnings*& instance() {
        static QmlWarnings* current = nullptr;
        return current;
    }
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        QmlWarnings* first = instance();
        for (QmlWarnings* collector = first; collector; collector = collector->outer_) {
            if (type != QtDebugMsg && type != QtInfoMsg) collector->messages_.append(text);
            if (!collector->outer_ && collector->previous_) collector->previous_(type, context, text);
        }
    }
    QmlWarnings* outer_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QStringList messages_;
};

// What a press needs before the program acts on it. A disabled control, an action among them, drops
// the press without a trace. Keys go to the window that has the keyboard: an action, a shortcut or a
// popup's Escape fires only in the active window (a popup's once it is open), and an item takes keys
// only while it has the active focus.
enum class Input { pointer, keys };

// The window an object is drawn in or belongs to (an item, a popup, an action or shortcut of a window).
inline QQuickWindow* windowOf(QObject* object) {
    for (QObject* at = object; at; at = at->parent()) {
        if (auto* window = qobject_cast<QQuickWindow*>(at)) return window;
        if (auto* item = qobject_cast<QQuickItem*>(at)) return item->window();
        if (auto* parentItem = at->property("parent").value<QQuickItem*>()) return parentItem->window(); // a popup
    }
    return nullptr;
}

// Why `target` would not act on `input` now; empty once it would.
inline QString whyNotReady(QObject* target, Input input) {
    if (!target) return QStringLiteral("it does not exist");
    if (const QVariant enabled = target->property("enabled"); enabled.isValid() && !enabled.toBool()) {
        return QStringLiteral("it is disabled");
    }
    auto* item = qobject_cast<QQuickItem*>(target);
    if (item && !item->isVisible()) return QStringLiteral("it is not shown");
    // A popup takes keys once its opening has ended.
    if (const QVariant opened = target->property("opened"); !item && opened.isValid() && !opened.toBool()) {
        return QStringLiteral("it is not open");
    }
    QQuickWindow* window = windowOf(target);
    if (!window || !window->isVisible()) return QStringLiteral("its window is not shown");
    if (input == Input::pointer) return {};
    if (QGuiApplication::focusWindow() != window) return QStringLiteral("its window is not active");
    if (item && !item->hasActiveFocus()) return QStringLiteral("it does not have the keyboard focus");
    return {};
}

// Waits, spinning the event loop, until `target` (as `find` gives it, again on every look) would act
// on `input`; fails with what kept it from acting.
inline ::testing::AssertionResult waitUntilReady(const std::function<QObject*()>& find, Input input, const QString& name) {
    QString reason;
    if (waitUntil([&] { return (reason = whyNotReady(find(), input)).isEmpty(); })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name.toStdString() << " never became ready for "
                                         << (input == Input::pointer ? "a click" : "keys") << ": " << reason.toStdString();
}
inline ::testing::AssertionResult waitUntilReady(QObject* target, Input input) {
    const QPointer<QObject> guard(target);
    return waitUntilReady([&] { return guard.data(); }, input, target ? target->objectName() : QStringLiteral("(none)"));
}

// Presses the key once `target` (the action or shortcut it triggers, the popup or item that takes
// it) would act on it, in the target's window.
inline ::testing::AssertionResult pressKey(QObject* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (auto ready = waitUntilReady(target, Input::keys); !ready) return ready;
    QTest::keyClick(windowOf(target), key, modifiers);
    return ::testing::AssertionSuccess();
}

class QmlHarness {
public:
    // Makes the module's type `file` ("ResultsCleanupView.qml"); a type that is not a window is
    // shown in a window of `size`.
    QmlHarness(const QString& file, const QVariantMap& properties, QSize size = QSize(1200, 800)) {
        guiApplication();
        engine_ = std::make_unique<QQmlEngine>();
        shell::prepareEngine(*engine_);
        QQmlComponent component(engine_.get(), QUrl(QStringLiteral("qrc:/qt/qml/veradon/") + file));
        root_ = component.createWithInitialProperties(properties);
        if (!root_) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        if (auto* window = qobject_cast<QQuickWindow*>(root_)) {
            window_ = window;
        } else {
            ownWindow_ = std::make_unique<QQuickWindow>();
            item_ = qobject_cast<QQuickItem*>(root_);
            if (item_) {
                item_->setParentItem(ownWindow_->contentItem());
            } else {
                // A popup (sheet, alert) opens over the window's content.
                QQmlProperty::write(root_, QStringLiteral("parent"), QVariant::fromValue(ownWindow_->contentItem()));
            }
            window_ = ownWindow_.get();
        }
        resize(size);
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
    }
    ~QmlHarness() {
        delete root_;
        ownWindow_.reset();
    }
    QmlHarness(const QmlHarness&) = delete;
    QmlHarness& operator=(const QmlHarness&) = delete;

    bool isValid() const { return root_ != nullptr; }
    QObject* root() const { return root_; }
    QQuickWindow* window() const { return window_; }
    QQmlEngine& engine() const { return *engine_; }

    void resize(QSize size) {
        window_->resize(size);
        if (item_) item_->setSize(size);
        settle();
    }

    // The first object named so, below the root or anywhere in the window's items (popups, their
    // contents and the items of repeaters included). "outer::inner" names the first `inner` inside
    // the first `outer` (for the parts of a component used more than once, such as an alert's title).
    QObject* find(const QString& objectName) const {
        if (const auto separator = objectName.indexOf(QStringLiteral("::")); separator > 0) {
            QObject* outer = find(objectName.left(separator));
            if (!outer) return nullptr;
            const QString inner = objectName.mid(separator + 2);
            QSet<QObject*> seen;
            QObject* found = findIn(outer, inner, seen);
            if (auto* popupItem = outer->property("contentItem").value<QQuickItem*>(); !found && popupItem) {
                found = findIn(popupItem, inner, seen);
            }
            return found;
        }
        QSet<QObject*> seen;
        if (QObject* found = findIn(root_, objectName, seen)) return found;
        return findIn(window_->contentItem()->parentItem() ? window_->contentItem()->parentItem() : window_->contentItem(),
                      objectName, seen);
    }
    QQuickItem* item(const QString& objectName) const { return qobject_cast<QQuickItem*>(find(objectName)); }
    // Where the item named so lies in the window (empty when there is none).
    QRectF sceneRect(const QString& objectName) const {
        const QQuickItem* at = item(objectName);
        return at ? at->mapRectToScene(QRectF(0, 0, at->width(), at->height())) : QRectF();
    }
    // Lays the root item out right to left, as a window in a right-to-left language does.
    void setRightToLeft(bool rightToLeft) const {
        QQmlProperty(root_, QStringLiteral("LayoutMirroring.childrenInherit"), qmlContext(root_)).write(true);
        QQmlProperty(root_, QStringLiteral("LayoutMirroring.enabled"), qmlContext(root_)).write(rightToLeft);
        settle();
    }

    QVariant read(const QString& objectName, const char* property) const {
        QObject* object = find(objectName);
        if (!object) return {};
        return QQmlProperty::read(object, QString::fromLatin1(property));
    }
    QString text(const QString& objectName) const { return read(objectName, "text").toString(); }
    // Shown on screen: the item and every ancestor visible (a popup's contents while it is open).
    bool isShown(const QString& objectName) const {
        QObject* found = find(objectName);
        if (!found) return false;
        auto* shown = qobject_cast<QQuickItem*>(found);
        if (!shown) return found->property("visible").toBool(); // a popup
        return shown->isVisible() && shown->window() == window_;
    }
    bool isEnabled(const QString& objectName) const { return read(objectName, "enabled").toBool(); }

    // A left click in the middle of the named item once it is shown and enabled, scrolled into view
    // first as a user would; fails when it never is.
    ::testing::AssertionResult click(const QString& objectName) {
        if (auto ready = waitUntilReady([&] { return find(objectName); }, Input::pointer, objectName); !ready) return ready;
        return clickAt(item(objectName));
    }
    // A click on a control that is shown and must stay disabled (the click must change nothing).
    ::testing::AssertionResult clickWhileDisabled(const QString& objectName) {
        if (!waitUntil([&] { return item(objectName) && item(objectName)->isVisible(); })) {
            return ::testing::AssertionFailure() << objectName.toStdString() << " is never shown";
        }
        if (isEnabled(objectName)) return ::testing::AssertionFailure() << objectName.toStdString() << " is enabled";
        return clickAt(item(objectName));
    }

    // Presses the key once the named object would act on it (see `pressKey`).
    ::testing::AssertionResult pressKey(const QString& objectName, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (auto ready = waitUntilReady([&] { return find(objectName); }, Input::keys, objectName); !ready) return ready;
        QTest::keyClick(window_, key, modifiers);
        settle();
        return ::testing::AssertionSuccess();
    }

    // Types the (plain ASCII) text into the item that has the focus, once the window has the keyboard.
    ::testing::AssertionResult type(const QString& text) {
        auto ready = waitUntilReady([this] { return window_->activeFocusItem(); }, Input::keys, QStringLiteral("the focused item"));
        if (!ready) return ready;
        for (const QChar c : text) QTest::keyClick(window_, c.toLatin1());
        settle();
        return ::testing::AssertionSuccess();
    }

    QImage grab() {
        settle();
        return window_->grabWindow();
    }

    // Lets bindings, layouts and queued deliveries run.
    static void settle() { spin(std::chrono::milliseconds(30)); }

private:
    // A click lands where the item is drawn now: a banner that slides in above it can have pushed it
    // below the pane's edge, and one sliding in is cut off by its frame until it has. So the panes and
    // lists that hold the item are scrolled to show it, and the click waits until nothing hides it.
    ::testing::AssertionResult clickAt(QQuickItem* found) {
        const QPointer<QQuickItem> target(found);
        QPoint centre;
        QString hidden;
        const bool inView = waitUntil([&] {
            if (!target) return (hidden = QStringLiteral("it was deleted")), false;
            scrollIntoView(target);
            centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
            return (hidden = whyHidden(target, centre)).isEmpty();
        });
        if (!inView) {
            return ::testing::AssertionFailure() << (target ? target->objectName().toStdString() : std::string("(gone)"))
                                                 << " never came into view for a click: " << hidden.toStdString();
        }
        QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, centre);
        settle();
        return ::testing::AssertionSuccess();
    }

    // Why a click at `point` (in the window) would not reach `target`: outside the window, or outside
    // an ancestor that clips what it holds; empty when it would.
    QString whyHidden(QQuickItem* target, QPoint point) const {
        if (!QRect(QPoint(0, 0), window_->size()).contains(point)) {
            return QStringLiteral("its middle lies outside the window, at %1,%2").arg(point.x()).arg(point.y());
        }
        for (QQuickItem* at = target->parentItem(); at; at = at->parentItem()) {
            if (at->clip() && !at->contains(at->mapFromScene(point))) {
                return QStringLiteral("its middle is cut off by %1").arg(at->objectName().isEmpty()
                                                                             ? QString::fromLatin1(at->metaObject()->className())
                                                                             : at->objectName());
            }
        }
        return {};
    }

    // Moves every flickable that holds `target` (innermost first) the least that shows the whole
    // target, or its top and left edges when it is larger than the view.
    static void scrollIntoView(QQuickItem* target) {
        for (QQuickItem* view = target->parentItem(); view; view = view->parentItem()) {
            if (!view->inherits("QQuickFlickable")) continue;
            const QRectF rect = target->mapRectToItem(view, QRectF(0, 0, target->width(), target->height()));
            scrollAxis(view, "contentY", "originY", "contentHeight", "topMargin", "bottomMargin", rect.top(),
                       rect.bottom(), view->height());
            scrollAxis(view, "contentX", "originX", "contentWidth", "leftMargin", "rightMargin", rect.left(),
                       rect.right(), view->width());
        }
    }
    static void scrollAxis(QQuickItem* view, const char* position, const char* origin, const char* extent,
                           const char* leadingMargin, const char* trailingMargin, qreal start, qreal end, qreal size) {
        qreal by = 0;
        if (end > size) by = end - size;
        if (start - by < 0) by = start;
        if (by == 0) return;
        const qreal first = view->property(origin).toReal() - view->property(leadingMargin).toReal();
        const qreal last = std::max(first, view->property(origin).toReal() + view->property(extent).toReal() +
                                               view->property(trailingMargin).toReal() - size);
        view->setProperty(position, std::clamp(view->property(position).toReal() + by, first, last));
    }

    static QObject* findIn(QObject* object, const QString& objectName, QSet<QObject*>& seen) {
        if (!object || seen.contains(object)) return nullptr;
        seen.insert(object);
        if (object->objectName() == objectName) return object;
        for (QObject* child : object->children()) {
            if (QObject* found = findIn(child, objectName, seen)) return found;
        }
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            for (QQuickItem* child : item->childItems()) {
                if (QObject* found = findIn(child, objectName, seen)) return found;
            }
        }
        return nullptr;
    }

    std::unique_ptr<QQmlEngine> engine_;
    QObject* root_ = nullptr;
    QQuickItem* item_ = nullptr;
    QQuickWindow* window_ = nullptr;
    std::unique_ptr<QQuickWindow> ownWindow_;
};

} // namespace veradon::test
