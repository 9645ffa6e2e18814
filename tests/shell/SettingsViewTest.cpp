#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>

#include <QSignalSpy>

#include "app/presenters/mainwindow/MainWindowCommands.hpp"
#include "app/presenters/settings/SettingsController.hpp"
#include "app/update/SoftwareUpdateManager.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "shell/AccessibleTree.hpp"
#include "shell/ViewTest.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The relative luminance of a colour, as contrast ratios are defined on it.
double luminance(QColor color) {
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// The contrast ratio between what an item draws and the window behind it, as the window shows it:
// the most frequent colour of the item's area is the background, the pixel farthest from it in
// luminance the item's ink.
double contrastOf(const test::QmlHarness& harness, const QQuickItem* item) {
    if (!item) return 0;
    const QImage image = harness.window()->grabWindow();
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect() & image.rect();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    }
    if (counts.empty()) return 0;
    const QRgb background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                return a.second < b.second;
                            })->first;
    const double behind = luminance(QColor(background));
    double farthest = behind;
    for (const auto& [pixel, count] : counts) {
        if (std::abs(luminance(QColor(pixel)) - behind) > std::abs(farthest - behind)) farthest = luminance(QColor(pixel));
    }
    return (std::max(behind, farthest) + 0.05) / (std::min(behind, farthest) + 0.05);
}
double contrastOf(const test::QmlHarness& harness, const QString& objectName) {
    return contrastOf(harness, harness.item(objectName));
}

// The entry of an open combo box's list that is highlighted (the one Return chooses).
QQuickItem* highlightedEntry(QObject* popup) {
    auto* list = popup->property("contentItem").value<QQuickItem*>();
    if (!list) return nullptr;
    auto* entries = list->property("contentItem").value<QQuickItem*>();
    if (!entries) return nullptr;
    for (QQuickItem* entry : entries->childItems()) {
        if (entry->isVisible() && entry->property("highlighted").toBool()) return entry;
    }
    return nullptr;
}

// The settings window over the real scan session model (scripted folders, dialogs, login items and
// scan), an update manager in test mode and the menus' commands, whose windows it opens are noted.
class SettingsViewTest : public test::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        clearSettings();
        library = dir.path() / "library";
        fs::create_directories(library);
    }
    void TearDown() override {
        harness.reset();
        commands.reset();
        model.reset();
        updates.reset();
        clearSettings();
        ViewTest::TearDown();
    }
    static void clearSettings() {
        for (const auto& field : SettingsValues::fields()) SharedAppContainer::userDefaults().remove(field.key);
    }

    void open(bool reduceMotion = false, QSize size = QSize(780, 640), bool withUpdates = true) {
        model = makeModel(false);
        SoftwareUpdateManager::Environment updateEnvironment;
        updateEnvironment.testMode = true;
        updateEnvironment.info = updateInfo;
        if (withUpdates) updates = std::make_unique<SoftwareUpdateManager>(updateEnvironment);
        MainWindowCommands::Windows windows;
        windows.openWindow = [this](const QString& identifier) { opened.push_back(identifier.toStdString()); };
        commands = std::make_unique<MainWindowCommands>(*model, std::move(windows));
        commands->setUpdateManager(updates.get());
        harness = std::make_unique<test::QmlHarness>(
            QStringLiteral("SettingsView.qml"),
            QVariantMap{{"viewModel", QVariant::fromValue(model.get())},
                        {"updates", QVariant::fromValue(static_cast<QObject*>(updates.get()))},
                        {"commands", QVariant::fromValue(commands.get())},
                        {"reduceMotion", reduceMotion}},
            size);
        ASSERT_TRUE(harness->isValid());
        controller = harness->root()->property("controller").value<SettingsController*>();
        ASSERT_NE(controller, nullptr);
        reloads = std::make_unique<QSignalSpy>(controller, &SettingsController::preferencesReloaded);
    }
    void showTab(const char* name) { ASSERT_TRUE(harness->click(QStringLiteral("tab") + QLatin1String(name))); }
    QString stored(const char* name) const {
        return controller->values().value(QLatin1String(name)).toString();
    }
    QString noticeTitle() const { return controller->noticeMap().value("title").toString(); }
    QString noticeMessage() const { return controller->noticeMap().value("message").toString(); }
    // Presses the row's button, then the alert's confirming (1) or cancelling (0) button.
    void confirmReset(const QString& button, int action) {
        ASSERT_TRUE(harness->click(button));
        ASSERT_TRUE(harness->isShown(QStringLiteral("confirmationAlert")));
        ASSERT_TRUE(harness->click(QStringLiteral("alertButton%1").arg(action)));
        EXPECT_FALSE(harness->isShown(QStringLiteral("confirmationAlert")));
    }
    fs::path library;
    std::unique_ptr<ScanViewModel> model;
    std::optional<Json> updateInfo = Json::object(); // the update manager's build information
    std::unique_ptr<SoftwareUpdateManager> updates;
    std::unique_ptr<MainWindowCommands> commands;
    std::vector<std::string> opened; // the windows the commands opened
    std::unique_ptr<test::QmlHarness> harness;
    SettingsController* controller = nullptr;
    std::unique_ptr<QSignalSpy> reloads;
};

TEST_F(SettingsViewTest, EachScanSettingReloadsTheModelOnceAndTheLanguageNever) {
    open();
    EXPECT_EQ(reloads->count(), 0); // opening the window calls nothing on the model

    // Through the switches and the picker, as the user does.
    showTab("Scan");
    ASSERT_TRUE(harness->click(QStringLiteral("scanHiddenFilesSwitch")));
    EXPECT_EQ(stored("scanHiddenFiles"), QStringLiteral("true"));
    EXPECT_EQ(reloads->count(), 1);
    ASSERT_TRUE(harness->click(QStringLiteral("pickerSegment0")));
    EXPECT_EQ(stored("resultPrecisionRaw"), QStringLiteral("exactOnly"));
    EXPECT_EQ(reloads->count(), 2);
    // The value already selected: the same text, no reload, and its segment stays the chosen one.
    ASSERT_TRUE(harness->click(QStringLiteral("pickerSegment0")));
    EXPECT_EQ(reloads->count(), 2);
    for (const int segment : {0, 1, 2}) {
        const QString name = QStringLiteral("pickerSegment%1").arg(segment);
        EXPECT_EQ(harness->read(name, "checked").toBool(), segment == 0) << segment;
        EXPECT_EQ(harness->read(name, "highlighted").toBool(), segment == 0) << segment;
    }

    // The language alone reloads nothing.
    controller->setText(QStringLiteral("languageRaw"), QStringLiteral("english"));
    EXPECT_EQ(stored("languageRaw"), QStringLiteral("english"));
    EXPECT_EQ(reloads->count(), 2);

    // Every other setting but the monitor switch (the model's own write): one reload each.
    int expected = 2;
    for (const auto& field : SettingsValues::fields()) {
        const QString name = QString::fromUtf8(field.name.data(), static_cast<qsizetype>(field.name.size()));
        if (name == "languageRaw" || name == "incomingMonitorEnabled") continue;
        SCOPED_TRACE(name.toStdString());
        if (field.kind == SettingsValues::Kind::flag) {
            controller->setFlag(name, !controller->values().value(name).toBool());
        } else {
            controller->setText(name, name == "incomingMonitorConsentRaw" ? QStringLiteral("granted")
                                                                            : QStringLiteral("largest"));
        }
        EXPECT_EQ(reloads->count(), ++expected);
    }
}

// A disabled switch, its title and its detail stay legible: at least 3:1 against the window.
// A change the settings file cannot take (here its lock is a folder, which stops root too, as a
// full disk would) must not look saved: the switch shows the stored value again and the window says
// which file could not be written and why.
TEST_F(SettingsViewTest, ASwitchThatCouldNotBeSavedFlipsBackAndTheWindowSaysSo) {
    open();
    showTab("Scan");
    const fs::path lock = SharedAppContainer::userDefaults().file().string() + ".lock";
    fs::remove(lock);
    fs::create_directories(lock);
    ASSERT_TRUE(harness->click(QStringLiteral("scanHiddenFilesSwitch")));
    const bool flipped = harness->read(QStringLiteral("scanHiddenFilesSwitch"), "checked").toBool();
    const QString title = noticeTitle();
    const QString message = noticeMessage();
    fs::remove(lock);

    EXPECT_FALSE(flipped);
    EXPECT_EQ(stored("scanHiddenFiles"), QStringLiteral("false"));
    EXPECT_FALSE(SharedAppContainer::userDefaults().boolean(settingsKeys::scanHiddenFiles));
    EXPECT_EQ(reloads->count(), 0);
    EXPECT_EQ(title, QStringLiteral("Setting Not Saved"));
    EXPECT_TRUE(message.contains(QStringLiteral("settings.json"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Is a directory"))) << message.toStdString();
    EXPECT_TRUE(harness->isShown(QStringLiteral("scanPaneNotice")));

    // With the file writable again the same switch is saved and stays on.
    ASSERT_TRUE(harness->click(QStringLiteral("scanHiddenFilesSwitch")));
    EXPECT_TRUE(harness->read(QStringLiteral("scanHiddenFilesSwitch"), "checked").toBool());
    EXPECT_EQ(stored("scanHiddenFiles"), QStringLiteral("true"));
}

// The language menu and the monitor's Turn On write through their own paths; a change the settings
// file cannot take must not look saved there either.
TEST_F(SettingsViewTest, TheLanguageMenuAndTheMonitorButtonSayWhenTheirChangeWasNotSaved) {
    ASSERT_TRUE(SharedAppContainer::userDefaults().set(settingsKeys::incomingMonitorConsent,
                                                       std::string(rawValue(IncomingMonitorConsent::granted))));
    open();
    const fs::path lock = SharedAppContainer::userDefaults().file().string() + ".lock";
    fs::remove(lock);
    fs::create_directories(lock);

    const int language = harness->read(QStringLiteral("languagePicker"), "currentIndex").toInt();
    // Chosen from the open menu, as a user does.
    ASSERT_TRUE(harness->click(QStringLiteral("languagePicker")));
    QObject* menu = harness->read(QStringLiteral("languagePicker"), "popup").value<QObject*>();
    ASSERT_TRUE(test::pressKey(menu, Qt::Key_Down));
    ASSERT_TRUE(test::pressKey(menu, Qt::Key_Return));
    test::QmlHarness::settle();
    EXPECT_EQ(harness->read(QStringLiteral("languagePicker"), "currentIndex").toInt(), language);
    EXPECT_EQ(noticeTitle(), QStringLiteral("Setting Not Saved"));
    EXPECT_TRUE(noticeMessage().contains(QStringLiteral("Is a directory"))) << noticeMessage().toStdString();

    controller->dismissNotice();
    showTab("Scan");
    ASSERT_EQ(harness->text("monitorSwitchButton"), QStringLiteral("Turn On"));
    ASSERT_TRUE(harness->click(QStringLiteral("monitorSwitchButton")));
    test::QmlHarness::settle();
    EXPECT_EQ(noticeTitle(), QStringLiteral("Setting Not Saved"));
    EXPECT_EQ(harness->text("monitorSwitchButton"), QStringLiteral("Turn On"));
    EXPECT_FALSE(controller->isIncomingMonitorEnabled());
    EXPECT_FALSE(SharedAppContainer::userDefaults().boolean(settingsKeys::incomingMonitorEnabled));
    EXPECT_TRUE(loginItems->registrations.empty());
    EXPECT_TRUE(harness->isShown(QStringLiteral("scanPaneNotice")));
    fs::remove(lock);

    // With the file writable again both changes are saved.
    ASSERT_TRUE(harness->click(QStringLiteral("monitorSwitchButton")));
    EXPECT_TRUE(controller->isIncomingMonitorEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return !loginItems->registrations.empty(); }));
}

TEST_F(SettingsViewTest, DisabledSwitchesAndTheirLabelsKeepAContrastOfThreeToOne) {
    open(false, QSize(780, 1200)); // every row of the pane in view
    showTab("Scan");
    ASSERT_FALSE(harness->isEnabled("incomingMonitorPaused"));
    ASSERT_TRUE(controller->values().value("incomingMonitorTagDuplicates").toBool()); // a switch that is on
    for (const char* part : {"incomingMonitorPaused::controlTitle", "incomingMonitorPaused::controlDetail",
                             "incomingMonitorPausedSwitch", "incomingMonitorTagDuplicatesSwitch"}) {
        EXPECT_GE(contrastOf(*harness, QLatin1String(part)), 3.0) << part;
    }
}

// An open combo box draws the entry Return would choose so that it can be read: on opening (the
// current entry), after an arrow key and under the pointer.
TEST_F(SettingsViewTest, TheHighlightedEntryOfAnOpenMenuKeepsAContrastOfThreeToOne) {
    open();
    const struct {
        const char* tab;
        const char* picker;
    } pickers[] = {{"General", "languagePicker"}, {"Cleanup", "keeperPicker"}};
    for (const auto& p : pickers) {
        SCOPED_TRACE(p.picker);
        showTab(p.tab);
        const QString name = QLatin1String(p.picker);
        ASSERT_TRUE(harness->click(name));
        QObject* popup = harness->read(name, "popup").value<QObject*>();
        ASSERT_TRUE(test::waitUntil([&] { return popup->property("opened").toBool() && highlightedEntry(popup); }));
        EXPECT_GE(contrastOf(*harness, highlightedEntry(popup)), 3.0) << "on opening";

        QQuickItem* first = highlightedEntry(popup);
        ASSERT_TRUE(test::pressKey(popup, Qt::Key_Down));
        ASSERT_TRUE(test::waitUntil([&] { return highlightedEntry(popup) && highlightedEntry(popup) != first; }));
        QQuickItem* entry = highlightedEntry(popup);
        EXPECT_GE(contrastOf(*harness, entry), 3.0) << "after Down: " << entry->property("text").toString().toStdString();

        QTest::mouseMove(harness->window(), first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint());
        test::QmlHarness::settle();
        EXPECT_GE(contrastOf(*harness, first), 3.0) << "under the pointer";

        ASSERT_TRUE(test::pressKey(popup, Qt::Key_Escape));
        ASSERT_TRUE(test::waitUntil([&] { return !popup->property("visible").toBool(); }));
    }
}

// A screen reader hears every button of every pane by what it shows, a row's title added after it
// where several rows have buttons of one title: the monitor's button is heard as "Turn On".
TEST_F(SettingsViewTest, EveryButtonIsHeardByTheTitleItShows) {
    open(false, QSize(780, 2400)); // every row of a pane in view
    std::function<void(QQuickItem*, QList<QQuickItem*>&)> buttonsIn = [&](QQuickItem* item, QList<QQuickItem*>& found) {
        if (!item->isVisible()) return;
        if (item->inherits("QQuickAbstractButton") && !item->property("text").toString().isEmpty()) found << item;
        for (QQuickItem* child : item->childItems()) buttonsIn(child, found);
    };
    int checked = 0;
    for (const char* tab : {"General", "Scan", "Cleanup", "Privacy", "Advanced"}) {
        showTab(tab);
        QList<QQuickItem*> buttons;
        buttonsIn(harness->window()->contentItem(), buttons);
        for (QQuickItem* button : buttons) {
            const QString shown = button->property("text").toString();
            const QString heard = test::accessibleNodeOf(button).name;
            EXPECT_TRUE(heard.contains(shown)) << tab << ": " << button->objectName().toStdString() << " shows \""
                                               << shown.toStdString() << "\" and is heard as \"" << heard.toStdString() << "\"";
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
    showTab("Scan");
    EXPECT_TRUE(test::accessibleNodeOf(harness->item(QStringLiteral("monitorSwitchButton"))).name.startsWith(QStringLiteral("Turn On, ")));
}

// A screen reader hears each menu of the panes by its name, on the menu, on the text field that
// shows its choice and on its open list: none of them is heard without a name.
TEST_F(SettingsViewTest, EveryMenuIsHeardByItsNameAlsoOnItsFieldAndOpenList) {
    open(false, QSize(780, 2400));
    std::function<void(QQuickItem*, QList<QQuickItem*>&)> menusIn = [&](QQuickItem* item, QList<QQuickItem*>& found) {
        if (!item->isVisible()) return;
        if (item->inherits("QQuickComboBox")) found << item;
        for (QQuickItem* child : item->childItems()) menusIn(child, found);
    };
    QStringList checked;
    for (const char* tab : {"General", "Cleanup"}) {
        showTab(tab);
        QList<QQuickItem*> menus;
        menusIn(harness->window()->contentItem(), menus);
        ASSERT_FALSE(menus.isEmpty()) << tab;
        for (QQuickItem* menu : menus) {
            SCOPED_TRACE(std::string(tab) + " " + menu->objectName().toStdString());
            const QString name = test::accessibleNodeOf(menu).name;
            ASSERT_FALSE(name.isEmpty());
            auto* field = menu->property("contentItem").value<QQuickItem*>();
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(test::accessibleNodeOf(field).name, name) << "the field showing the choice";
            auto* list = menu->property("popup").value<QObject*>();
            ASSERT_NE(list, nullptr);
            QMetaObject::invokeMethod(list, "open");
            ASSERT_TRUE(test::waitUntil([&] { return list->property("opened").toBool(); }));
            auto* drawnIn = list->property("contentItem").value<QQuickItem*>()->parentItem();
            EXPECT_EQ(test::accessibleNodeOf(drawnIn).name, name) << "the open list";
            QStringList unnamed;
            for (const auto& node : test::accessibleNodes(harness->window())) {
                const bool needsName = node.role == QAccessible::Dialog || node.role == QAccessible::EditableText ||
                                       node.role == QAccessible::ComboBox || node.role == QAccessible::List;
                if (needsName && node.name.isEmpty()) unnamed << QString::number(node.role);
            }
            EXPECT_TRUE(unnamed.isEmpty()) << "roles heard without a name: " << unnamed.join(", ").toStdString();
            QMetaObject::invokeMethod(list, "close");
            ASSERT_TRUE(test::waitUntil([&] { return !list->property("visible").toBool(); }));
            checked << menu->objectName();
        }
    }
    EXPECT_TRUE(checked.contains(QStringLiteral("languagePicker"))) << checked.join(", ").toStdString();
    EXPECT_TRUE(checked.contains(QStringLiteral("keeperPicker"))) << checked.join(", ").toStdString();
}

TEST_F(SettingsViewTest, TurningTheMonitorOnAsksForConsentOnce) {
    open();
    showTab("Scan");
    EXPECT_EQ(harness->text("monitorSwitchButton"), QStringLiteral("Turn On"));
    EXPECT_FALSE(harness->isEnabled("incomingMonitorPaused"));

    // Cancelled: nothing changes.
    ASSERT_TRUE(harness->click(QStringLiteral("monitorSwitchButton")));
    ASSERT_TRUE(harness->isShown(QStringLiteral("consentAlert")));
    EXPECT_EQ(harness->read("consentAlert", "title").toString(), QStringLiteral("Enable Incoming Monitor?"));
    ASSERT_TRUE(harness->click(QStringLiteral("alertButton0")));
    EXPECT_FALSE(harness->isShown(QStringLiteral("consentAlert")));
    EXPECT_EQ(stored("incomingMonitorConsentRaw"), QStringLiteral("unknown"));
    EXPECT_EQ(reloads->count(), 0);
    EXPECT_TRUE(loginItems->registrations.empty());

    // "Enable Monitor": consent, then the model's switch, its login item and its reload.
    ASSERT_TRUE(harness->click(QStringLiteral("monitorSwitchButton")));
    ASSERT_TRUE(harness->click(QStringLiteral("alertButton1")));
    EXPECT_EQ(stored("incomingMonitorConsentRaw"), QStringLiteral("granted"));
    EXPECT_EQ(reloads->count(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return !loginItems->registrations.empty(); }));
    EXPECT_EQ(loginItems->registrations, std::vector<bool>{true});
    test::QmlHarness::settle();
    EXPECT_TRUE(controller->isIncomingMonitorEnabled());
    EXPECT_EQ(harness->text("monitorSwitchButton"), QStringLiteral("Turn Off"));
    EXPECT_TRUE(harness->isEnabled("incomingMonitorPaused"));

    // Off: no alert, the consent stays, the toggles are disabled at once with their values kept. The
    // switch alone is the model's write: the window reloads nothing, so the agent's login item is
    // not taken away before the agent has stopped (the model reloads once it has).
    const auto reloadsBeforeOff = reloads->count();
    ASSERT_TRUE(harness->click(QStringLiteral("monitorSwitchButton")));
    EXPECT_EQ(reloads->count(), reloadsBeforeOff);
    EXPECT_FALSE(harness->isShown(QStringLiteral("consentAlert")));
    EXPECT_EQ(stored("incomingMonitorConsentRaw"), QStringLiteral("granted"));
    EXPECT_EQ(harness->text("monitorSwitchButton"), QStringLiteral("Turn On"));
    EXPECT_FALSE(harness->isEnabled("incomingMonitorPaused"));
    EXPECT_EQ(stored("incomingMonitorNotify"), QStringLiteral("true"));

    // Once granted, "Turn On" switches on without asking.
    ASSERT_TRUE(harness->click(QStringLiteral("monitorSwitchButton")));
    EXPECT_FALSE(harness->isShown(QStringLiteral("consentAlert")));
    EXPECT_TRUE(controller->isIncomingMonitorEnabled());
}

TEST_F(SettingsViewTest, TheFourResetsPostTheirNoticesAndCancellingChangesNothing) {
    SharedAppContainer::userDefaults().set("protectedFolderPaths.v1", Json::array({"/srv/keep"}));
    folders->add(library);
    open();
    EXPECT_EQ(controller->protectedFolders().size(), 1);

    showTab("Privacy");
    confirmReset(QStringLiteral("resetProtectedButton"), 0);
    EXPECT_TRUE(controller->noticeMap().isEmpty());
    EXPECT_EQ(controller->protectedFolders().size(), 1);
    EXPECT_EQ(harness->text("resetProtectedButton"), QStringLiteral("Reset"));

    confirmReset(QStringLiteral("resetProtectedButton"), 1);
    EXPECT_EQ(noticeTitle(), QStringLiteral("Protected Folders Reset"));
    EXPECT_EQ(noticeMessage(), QStringLiteral("Smart Select can consider every folder again."));
    EXPECT_TRUE(controller->protectedFolders().isEmpty());
    EXPECT_TRUE(harness->isShown(QStringLiteral("privacyPaneNotice")));

    const QString first = controller->noticeID();
    confirmReset(QStringLiteral("resetIgnoredButton"), 1);
    EXPECT_EQ(noticeTitle(), QStringLiteral("Ignored Matches Reset"));
    EXPECT_NE(controller->noticeID(), first);

    showTab("Advanced");
    EXPECT_TRUE(harness->isShown(QStringLiteral("advancedPaneNotice"))); // one notice for every tab
    EXPECT_EQ(harness->text("authorizedCount"), QStringLiteral("1"));
    confirmReset(QStringLiteral("clearCache"), 1);
    ASSERT_TRUE(test::waitUntil([&] { return noticeTitle() == QStringLiteral("Cache Cleared"); }));
    confirmReset(QStringLiteral("forgetFoldersButton"), 1);
    EXPECT_EQ(noticeTitle(), QStringLiteral("Folders Forgotten"));
    test::QmlHarness::settle();
    EXPECT_EQ(harness->text("authorizedCount"), QStringLiteral("0"));

    ASSERT_TRUE(harness->click(QStringLiteral("advancedPaneNoticeDismiss")));
    EXPECT_TRUE(controller->noticeMap().isEmpty());
}

// Privacy's two buttons both read "Reset": a screen reader hears "Reset" and which decisions each
// resets, and what the protected folders' one (the destructive one) removes.
TEST_F(SettingsViewTest, ThePrivacyResetsTellAScreenReaderWhatTheyReset) {
    open();
    showTab("Privacy");
    const struct {
        const char* button;
        const char* name;
        const char* description;
    } cases[] = {
        {"resetIgnoredButton", "Reset, Reset ignored matches", "Makes ignored duplicate groups eligible to appear again after a scan."},
        {"resetProtectedButton", "Reset, Reset protected folders", "Removes every app-level protected folder rule."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(harness->text(c.button), QStringLiteral("Reset")) << c.button;
        const test::AccessibleNode node = test::accessibleNodeOf(harness->item(QString::fromLatin1(c.button)));
        EXPECT_EQ(node.role, QAccessible::Button) << c.button;
        EXPECT_EQ(node.name, QString::fromLatin1(c.name)) << c.button;
        EXPECT_EQ(node.description, QString::fromLatin1(c.description)) << c.button;
    }
}

// The store actions wait for the work of every model of the process, not only the settings
// window's: while any window scans they are disabled, and a reset asked anyway is refused with the
// scan's reason.
TEST_F(SettingsViewTest, WhileAnyWindowScansTheStoreActionsAreDisabledAndTheResetsRefused) {
    open();
    test::ScriptedScan windowScan;
    auto windowEnvironment = environment();
    windowEnvironment.scanRunner = windowScan.runner();
    auto window = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), windowEnvironment);
    folders->add(library);
    const struct {
        const char* name;
        ScanViewModel* scanning;
        test::ScriptedScan* script;
    } cases[] = {{"the settings window's model", model.get(), &scan}, {"a main window's model", window.get(), &windowScan}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.script->holdAtEnd = true;
        c.scanning->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return c.scanning->isScanning(); }));
        test::QmlHarness::settle();
        showTab("Advanced");
        for (const char* disabled : {"clearCache", "forgetFolders"}) {
            EXPECT_FALSE(harness->isEnabled(QLatin1String(disabled))) << disabled;
        }
        EXPECT_EQ(harness->isEnabled("exportArchive"), c.scanning != model.get()) << "the archive model's own scan";
        EXPECT_TRUE(harness->isEnabled("revealCache"));
        showTab("Privacy");
        EXPECT_FALSE(harness->isEnabled("resetIgnored"));
        EXPECT_FALSE(harness->isEnabled("resetProtected"));
        controller->perform(SettingsConfirmation::resetIgnored);
        EXPECT_EQ(noticeTitle(), QStringLiteral("Could Not Complete Action"));
        EXPECT_EQ(noticeMessage(), QStringLiteral("Stop the current scan before changing stored scan data."));
        EXPECT_EQ(controller->noticeMap().value("tint").toString(), QStringLiteral("red"));
        controller->dismissNotice();

        c.script->release();
        ASSERT_TRUE(test::waitUntil([&] { return !c.scanning->isScanning(); }));
        test::QmlHarness::settle();
        EXPECT_TRUE(harness->isEnabled("resetIgnored"));
        showTab("Advanced");
        EXPECT_TRUE(harness->isEnabled("clearCache"));
        EXPECT_TRUE(harness->isEnabled("exportArchive"));
    }
    // A cleanup being moved in a window: the cleanup's reason.
    window->setIsMovingToTrash(true);
    test::QmlHarness::settle();
    EXPECT_FALSE(harness->isEnabled("forgetFolders"));
    controller->perform(SettingsConfirmation::forgetFolders);
    EXPECT_EQ(noticeMessage(), QStringLiteral("Wait for the current cleanup to finish before changing scan data."));
    window->setIsMovingToTrash(false);
    test::QmlHarness::settle();
    EXPECT_TRUE(harness->isEnabled("forgetFolders"));
}

// The archive actions work on the model of the main window the window manager names: its state
// enables them and shows the progress card, and an export is asked of it (here it refuses, as it
// is exporting already); the settings window's own model no longer decides.
TEST_F(SettingsViewTest, TheArchiveActionsWorkOnTheMainWindowsModel) {
    open();
    auto window = makeModel();
    controller->setArchiveModel(window.get());
    showTab("Advanced");
    window->setIsImportingScanArchive(true);
    window->setScanArchiveImportProgress(0.4);
    test::QmlHarness::settle();
    EXPECT_TRUE(harness->isShown(QStringLiteral("archiveCard")));
    EXPECT_EQ(harness->read("archiveCard", "title").toString(), QStringLiteral("Loading analysis"));
    EXPECT_FALSE(harness->isEnabled("exportArchive"));
    EXPECT_TRUE(harness->isEnabled("clearCache")) << "an import does not hold the store actions back";
    window->setIsImportingScanArchive(false);

    window->setIsExportingScanArchive(true);
    controller->exportScanArchive();
    EXPECT_EQ(noticeMessage(), QStringLiteral("Wait for the current export to finish before starting another one."));
    EXPECT_TRUE(dialogs->saveRequests.empty());
    window->setIsExportingScanArchive(false);

    model->setIsExportingScanArchive(true);
    test::QmlHarness::settle();
    EXPECT_TRUE(harness->isEnabled("exportArchive"));
    EXPECT_FALSE(harness->isShown(QStringLiteral("archiveCard")));
    model->setIsExportingScanArchive(false);
}

TEST_F(SettingsViewTest, AnArchiveOperationDisablesTheArchiveRowsAndShowsItsCard) {
    open();
    showTab("Advanced");
    EXPECT_FALSE(harness->isShown(QStringLiteral("archiveCard")));
    model->setIsExportingScanArchive(true);
    model->setScanArchiveExportProgress(0.5);
    test::QmlHarness::settle();
    EXPECT_TRUE(harness->isShown(QStringLiteral("archiveCard")));
    EXPECT_EQ(harness->read("archiveCard", "title").toString(), QStringLiteral("Exporting analysis"));
    EXPECT_FALSE(harness->isEnabled("exportArchive"));
    EXPECT_FALSE(harness->isEnabled("importArchive"));
    EXPECT_TRUE(harness->isEnabled("clearCache"));
    EXPECT_TRUE(harness->isEnabled("forgetFolders"));

    // Should both run, the import's card is the one shown.
    model->setIsImportingScanArchive(true);
    test::QmlHarness::settle();
    EXPECT_EQ(harness->read("archiveCard", "title").toString(), QStringLiteral("Loading analysis"));
    model->setIsImportingScanArchive(false);
    model->setIsExportingScanArchive(false);
    test::QmlHarness::settle();
    EXPECT_FALSE(harness->isShown(QStringLiteral("archiveCard")));
    EXPECT_TRUE(harness->isEnabled("exportArchive"));
}

TEST_F(SettingsViewTest, ArchiveActionsReportTheirOutcomeAndACancelLeavesTheNotice) {
    open();
    showTab("Advanced");
    // A file that is no archive: the import fails with its reason.
    const fs::path notAnArchive = dir.path() / "notes.veradon-scan.json";
    std::ofstream(notAnArchive) << "not an archive";
    dialogs->fileAnswers.push_back(FileURL::fromPath(notAnArchive));
    ASSERT_TRUE(harness->click(QStringLiteral("importArchiveButton")));
    ASSERT_TRUE(test::waitUntil([&] { return !controller->noticeMap().isEmpty() && !model->isImportingScanArchive(); }));
    EXPECT_EQ(noticeTitle(), QStringLiteral("Could Not Complete Action"));
    EXPECT_FALSE(noticeMessage().isEmpty());
    const QString failure = controller->noticeID();

    // The save panel cancelled: nothing happens, the notice stays.
    ASSERT_TRUE(harness->click(QStringLiteral("exportArchiveButton")));
    test::QmlHarness::settle();
    EXPECT_EQ(controller->noticeID(), failure);

    // An export of an empty cache: the model's reason replaces the notice.
    dialogs->fileAnswers.push_back(FileURL::fromPath(dir.path() / "out.veradon-scan.json"));
    ASSERT_TRUE(harness->click(QStringLiteral("exportArchiveButton")));
    ASSERT_TRUE(test::waitUntil([&] { return controller->noticeID() != failure && !model->isExportingScanArchive(); }));
    EXPECT_EQ(noticeTitle(), QStringLiteral("Could Not Complete Action"));
    EXPECT_TRUE(noticeMessage().startsWith(QStringLiteral("There is no cached"))) << noticeMessage().toStdString();
}

TEST_F(SettingsViewTest, ThePrecisionPickerBecomesAMenuWhenItDoesNotFit) {
    open();
    showTab("Scan");
    EXPECT_TRUE(harness->isShown(QStringLiteral("pickerSegments")));
    EXPECT_FALSE(harness->isShown(QStringLiteral("pickerMenu")));
    harness->resize(QSize(420, 640));
    EXPECT_FALSE(harness->isShown(QStringLiteral("pickerSegments")));
    EXPECT_TRUE(harness->isShown(QStringLiteral("pickerMenu")));
    EXPECT_EQ(harness->read("pickerMenu", "width").toDouble(), 280);
    harness->resize(QSize(780, 640));
    EXPECT_TRUE(harness->isShown(QStringLiteral("pickerSegments")));
}

TEST_F(SettingsViewTest, TheRoleButtonsAskTheModelForTheOppositeState) {
    folders->add(library);
    open(false, QSize(780, 1500)); // the whole Scan pane on screen
    ASSERT_TRUE(test::waitUntil([&] { return !controller->libraryRoots().isEmpty(); }));
    showTab("Scan");
    const QString id = controller->libraryRoots().front().toMap().value("id").toString();
    const auto root = [&] { return controller->libraryRoots().front().toMap(); };
    const QString automatic = "rootAutomatic_" + id;
    const QString monitor = "rootMonitor_" + id;
    const QString comparison = "rootComparison_" + id;
    // Never scanned, automatic: "Automatic" in the accent colour, monitoring off.
    EXPECT_TRUE(harness->read(automatic, "prominent").toBool());
    EXPECT_FALSE(harness->read(monitor, "prominent").toBool());

    ASSERT_TRUE(harness->click(monitor));
    ASSERT_TRUE(test::waitUntil([&] { return root().value("monitorEnabled").toBool(); }));
    test::QmlHarness::settle();
    EXPECT_TRUE(harness->read(monitor, "prominent").toBool());
    EXPECT_FALSE(harness->read(automatic, "prominent").toBool());

    ASSERT_TRUE(harness->click(automatic));
    ASSERT_TRUE(test::waitUntil([&] { return root().value("automatic").toBool(); }));
    test::QmlHarness::settle();
    EXPECT_TRUE(harness->read(automatic, "prominent").toBool());

    const bool comparing = root().value("comparisonEnabled").toBool();
    ASSERT_TRUE(harness->click(comparison));
    ASSERT_TRUE(test::waitUntil([&] { return root().value("comparisonEnabled").toBool() != comparing; }));
}

TEST_F(SettingsViewTest, PreferredKeeperFoldersShowUnderTheirStrategyAndMoveOnePlace) {
    SharedAppContainer::userDefaults().set(settingsKeys::preferredKeeperFolders,
                                           Json::array({"/srv/one", "/srv/two", "/srv/three"}));
    open();
    showTab("Cleanup");
    EXPECT_FALSE(harness->isShown(QStringLiteral("keeperFolders")));
    controller->setText(QStringLiteral("keeperStrategyRaw"), QStringLiteral("preferredFolders"));
    test::QmlHarness::settle();
    ASSERT_TRUE(harness->isShown(QStringLiteral("keeperFolders")));
    EXPECT_FALSE(harness->isEnabled("keeperFoldersUp0"));
    EXPECT_TRUE(harness->isEnabled("keeperFoldersDown0"));
    EXPECT_FALSE(harness->isEnabled("keeperFoldersDown2"));
    EXPECT_EQ(harness->read("keeperFoldersDown0", "help").toString(), QStringLiteral("Move one down"));
    EXPECT_FALSE(harness->isShown(QStringLiteral("protectedFoldersUp0")));
    EXPECT_TRUE(harness->isShown(QStringLiteral("protectedFoldersEmpty")));

    ASSERT_TRUE(harness->click(QStringLiteral("keeperFoldersDown0")));
    EXPECT_EQ(model->preferredKeeperFolders(), (std::vector<std::string>{"/srv/two", "/srv/one", "/srv/three"}));
    ASSERT_TRUE(harness->click(QStringLiteral("keeperFoldersUp2")));
    EXPECT_EQ(model->preferredKeeperFolders(), (std::vector<std::string>{"/srv/two", "/srv/three", "/srv/one"}));
    ASSERT_TRUE(harness->click(QStringLiteral("keeperFoldersRemove0")));
    EXPECT_EQ(model->preferredKeeperFolders(), (std::vector<std::string>{"/srv/three", "/srv/one"}));

    // Another strategy hides the list; the folders stay.
    controller->setText(QStringLiteral("keeperStrategyRaw"), QStringLiteral("largest"));
    test::QmlHarness::settle();
    EXPECT_FALSE(harness->isShown(QStringLiteral("keeperFolders")));
    EXPECT_EQ(model->preferredKeeperFolders().size(), 2U);
}

// Smart Select never selects a probable match, so the pane offers no switch for it; each switch it
// does offer stores its own key, shows the stored value and brings the model in line once.
TEST_F(SettingsViewTest, TheAutomaticSelectionSwitchesEachStoreTheirOwnKey) {
    open();
    showTab("Cleanup");
    ASSERT_TRUE(harness->isShown(QStringLiteral("allowTaggedFilesSwitch")));
    EXPECT_EQ(harness->find(QStringLiteral("includeProbableMatchesSwitch")), nullptr);
    EXPECT_FALSE(controller->values().contains(QStringLiteral("includeProbableMatches")));

    DefaultsSuite& defaults = SharedAppContainer::userDefaults();
    defaults.remove(settingsKeys::includeProbableMatches);
    const struct {
        const char* name;
        std::string_view key;
    } switches[] = {{"allowTaggedFiles", settingsKeys::allowTaggedFiles},
                    {"allowBundleFiles", settingsKeys::allowBundleFiles},
                    {"allowWholeFolderCleanup", settingsKeys::allowWholeFolderCleanup},
                    {"confirmBeforeTrash", settingsKeys::confirmBeforeTrash}};
    int expectedReloads = 0;
    for (const auto& toggle : switches) {
        SCOPED_TRACE(toggle.name);
        const QString name = QLatin1String(toggle.name) + QStringLiteral("Switch");
        const bool before = defaults.boolean(toggle.key);
        ASSERT_TRUE(harness->click(name));
        EXPECT_EQ(defaults.boolean(toggle.key), !before);
        EXPECT_EQ(harness->read(name, "checked").toBool(), !before);
        EXPECT_EQ(reloads->count(), ++expectedReloads);
    }
    // None of them wrote the stored key the removed switch kept.
    EXPECT_FALSE(defaults.storedObject(settingsKeys::includeProbableMatches).has_value());
}

TEST_F(SettingsViewTest, WithoutAnUpdateManagerTheUpdateControlsAreDisabled) {
    open(false, QSize(780, 640), false);
    EXPECT_FALSE(harness->isEnabled("automaticallyChecks"));
    EXPECT_FALSE(harness->isEnabled("automaticallyDownloads"));
    EXPECT_FALSE(harness->isEnabled("checkForUpdatesButton"));
    EXPECT_FALSE(harness->isShown(QStringLiteral("lastChecked")));
}

TEST_F(SettingsViewTest, TheUpdateTogglesFollowTheManager) {
    open(false, QSize(780, 1000)); // the whole General pane in view
    // In test mode the engine does not start: the manager is not available, so both toggles are off.
    EXPECT_EQ(harness->isEnabled("automaticallyChecks"), updates->isAvailable());
    EXPECT_EQ(harness->isEnabled("automaticallyDownloads"), updates->isAvailable() && updates->allowsAutomaticUpdates());
    EXPECT_TRUE(harness->clickWhileDisabled(QStringLiteral("checkForUpdatesButton")));
    EXPECT_TRUE(opened.empty());
}

// The section says how this build gets its updates: a build without an update feed (or without an
// update manager) does not update itself, and says so instead of promising automatic downloads.
TEST_F(SettingsViewTest, TheUpdatesSectionSaysWhetherThisBuildUpdatesItself) {
    const std::string selfUpdating = "Updates are downloaded automatically and installed when you quit Veradon.";
    const std::string notSelfUpdating = "This build of Veradon does not update itself. It is updated the way it was "
                                        "installed, for example by your system's package manager.";
    const struct {
        const char* name;
        std::optional<Json> info;
        bool withManager;
        std::string subtitle;
    } cases[] = {
        {"a build with a feed", Json{{std::string(SoftwareUpdateConfiguration::feedURLKey), "https://updates.example.test/feed.json"}},
         true, selfUpdating},
        {"a build without a feed", Json::object(), true, notSelfUpdating},
        {"no update manager", Json::object(), false, notSelfUpdating},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        updateInfo = c.info;
        open(false, QSize(780, 640), c.withManager);
        EXPECT_EQ(harness->read("softwareUpdatesSection", "subtitle").toString().toStdString(), c.subtitle);
        EXPECT_FALSE(harness->isShown(QStringLiteral("updateError")));
        harness.reset();
        commands.reset();
        model.reset();
        updates.reset();
    }
}

// A release that an automatic check made ready shows here without any dialog, with Install and
// Relaunch; the button waits while an installation already waits. "Check for Updates…" is then the
// Help menu's item: it opens the update dialog on the waiting release and starts no check.
TEST_F(SettingsViewTest, AReadyUpdateIsAnnouncedWithInstallAndRelaunch) {
    open(false, QSize(780, 1000)); // the whole General pane in view
    EXPECT_FALSE(harness->isShown(QStringLiteral("installAndRelaunchButton")));
    EXPECT_FALSE(harness->isShown(QStringLiteral("updateHelp")));
    updates->willInstallUpdateOnQuit(UpdateManifest::decode(R"({"version": "2.4", "build": 12, "architecture": "x86_64",
        "archiveURL": "https://updates.example.test/r.tar.xz", "length": 1, "sha256": ")" + std::string(64, 'a') + "\"}"),
                                     [] {});
    test::QmlHarness::settle();
    EXPECT_EQ(harness->text(QStringLiteral("updateHelp")), "Update ready – installs when you quit");
    EXPECT_TRUE(harness->isShown(QStringLiteral("installAndRelaunchButton")));
    EXPECT_TRUE(harness->isEnabled(QStringLiteral("installAndRelaunchButton")));
    EXPECT_TRUE(harness->click(QStringLiteral("installAndRelaunchButton"))); // no engine in test mode: nothing happens
    EXPECT_FALSE(updates->isWaitingToInstall());
    EXPECT_TRUE(updates->isReadyToInstallOnQuit());

    EXPECT_TRUE(harness->isEnabled(QStringLiteral("checkForUpdatesButton")));
    EXPECT_TRUE(harness->click(QStringLiteral("checkForUpdatesButton")));
    EXPECT_EQ(opened, std::vector<std::string>{"software-update"});
    EXPECT_EQ(updates->checkStatus().phase, UpdateCheckStatus::Phase::ready);
}

TEST_F(SettingsViewTest, UnderReducedMotionTheBannerAppearsWithoutAnimation) {
    open(true);
    showTab("Privacy");
    ASSERT_TRUE(harness->click(QStringLiteral("resetIgnoredButton")));
    ASSERT_TRUE(harness->click(QStringLiteral("alertButton1")));
    const double full = harness->read("privacyPaneNotice", "implicitHeight").toDouble();
    EXPECT_GT(full, 0);
    EXPECT_EQ(harness->read("privacyPaneNoticeFrame", "implicitHeight").toDouble(), full);
    EXPECT_EQ(harness->read("privacyPaneNoticeFrame", "opacity").toDouble(), 1);
    ASSERT_TRUE(harness->click(QStringLiteral("privacyPaneNoticeDismiss")));
    EXPECT_EQ(harness->read("privacyPaneNoticeFrame", "implicitHeight").toDouble(), 0);
}

} // namespace
} // namespace veradon
