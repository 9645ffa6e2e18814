#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <fstream>

#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextDocument>

#include "app/presenters/results/ResultsCleanupController.hpp"
#include "app/presenters/results/TrashAlertButton.hpp"
#include "app/presenters/review/IncomingReviewController.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/model/library/FileIdentitySnapshot.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "shell/AccessibleTree.hpp"
#include "shell/QmlHarness.hpp"
#include "shell/launch/ShellSetup.hpp"
#include "shell/ViewTest.hpp"
#include "support/IncomingEventFixtures.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// File names that read as markup to a text that decides by content: bold, a picture, a line break and
// an entity.
const std::string kBold = "<b>holiday copy.mp4";
const std::string kPicture = "<img src=nothing width=400 height=120>fractal.mp4";
const std::string kBreak = "fractal<br>second line.mp4";
const std::string kEntity = "bars &lt;2&gt;.mp4";
const std::string kBoldTag = "<b>bold tag</b>";

// Whether the text item draws its text as written: plain text, or a text without anything that
// could be markup.
bool drawsAsWritten(const QQuickItem* item) {
    const int format = item->property("textFormat").toInt(); // Text and TextEdit: PlainText 0, AutoText 2
    return format == 0 || (format == 2 && !Qt::mightBeRichText(item->property("text").toString()));
}

void collectTexts(QQuickItem* item, std::vector<QQuickItem*>& texts) {
    if (!item->isVisible()) return;
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) texts.push_back(item);
    for (QQuickItem* child : item->childItems()) collectTexts(child, texts);
}

// Every shown text of the window (popups and the labels inside controls included) that holds one of
// `names` draws it as written, each name is shown by at least one of them, and a screen reader hears
// each name as written.
::testing::AssertionResult showsAsWritten(QQuickWindow* window, const std::vector<std::string>& names) {
    test::QmlHarness::settle();
    std::vector<QQuickItem*> texts;
    collectTexts(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem(), texts);
    const QStringList heard = test::accessibleNames(window);
    auto failure = ::testing::AssertionFailure();
    bool failed = false;
    for (const auto& name : names) {
        const QString shown = QString::fromStdString(name);
        bool found = false;
        for (const QQuickItem* text : texts) {
            if (!text->property("text").toString().contains(shown)) continue;
            found = true;
            if (!drawsAsWritten(text)) {
                failed = true;
                failure << "\"" << name << "\" is drawn as markup by a " << text->metaObject()->className() << " ("
                        << text->objectName().toStdString() << ")\n";
            }
        }
        if (!found) failure << "\"" << name << "\" is not shown\n";
        const bool isHeard = std::any_of(heard.begin(), heard.end(), [&](const QString& n) { return n.contains(shown); });
        if (!isHeard) failure << "\"" << name << "\" is not in any accessible name\n";
        failed = failed || !found || !isHeard;
    }
    return failed ? failure : ::testing::AssertionSuccess();
}

// A listener on the loopback interface that counts the connections made to it and answers each
// request with "404 Not Found".
class LocalListener {
public:
    LocalListener() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections_;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(path); }
    // The connections made so far, those not yet taken included.
    int connections() {
        QCoreApplication::processEvents();
        return connections_ + (server_.hasPendingConnections() ? 1 : 0);
    }

private:
    QTcpServer server_;
    int connections_ = 0;
};

// Makes an image of `source` in the harness's engine and waits until it has loaded or failed; its
// status (Image.Ready 1, Image.Error 3).
int loadImage(test::QmlHarness& harness, const QString& source) {
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nImage { asynchronous: true }", QUrl());
    std::unique_ptr<QObject> image(component.createWithInitialProperties({{"source", source}}));
    if (!image) {
        ADD_FAILURE() << component.errorString().toStdString();
        return -1;
    }
    qobject_cast<QQuickItem*>(image.get())->setParentItem(harness.window()->contentItem());
    EXPECT_TRUE(test::waitUntil([&] { return image->property("status").toInt() != 2; })); // Image.Loading
    return image->property("status").toInt();
}

// Text the views show from the user's files (names, tags, folders) is plain text; nothing they show
// loads anything from the network.
class NamesAsWrittenViewTest : public test::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        root = dir.path() / "library";
        folders->add(root);
    }
    void TearDown() override {
        controller.reset();
        model.reset();
        ViewTest::TearDown();
    }

    // A file on disk, its asset as a scan found it.
    VideoAsset file(const std::string& id, const std::string& relative, std::int64_t size,
                    const std::vector<std::string>& tags = {}) {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "video " << id;
        test::AssetBuilder builder(id, path.string());
        for (const auto& tag : tags) builder.tag(tag);
        VideoAsset video = builder.size(size);
        video.fileIdentitySnapshot = FileIdentitySnapshot::capture(video.url);
        return video;
    }
    // A finished scan with the groups {a, b} and {c, d}, where a and c are the keepers; the screen's
    // controller over it.
    void scanned(std::vector<VideoAsset> assets) {
        scan.result.assets = std::move(assets);
        scan.result.decisions = {test::decision("a", "b", MatchKind::exact), test::decision("c", "d", MatchKind::exact)};
        scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
        model = makeModel(false);
        model->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isPreparingResultViews(); }));
        controller = std::make_unique<ResultsCleanupController>();
        controller->setModel(model.get());
        settle();
    }
    void scannedMarkupNames() {
        scanned({file("a", "x/" + kBold, 100, {kBoldTag}), file("b", "y/" + kPicture, 90),
                 file("c", "x/" + kBreak, 80), file("d", "z/" + kEntity, 70)});
    }
    void settle() {
        ASSERT_TRUE(test::waitUntil([&] {
            return !model->isPreparingResultViews() && !controller->isPreparingProjection() && controller->projection().isReady;
        }));
        test::QmlHarness::settle();
    }
    const MatchGroup& groupOf(const std::string& assetID) const {
        for (const auto& group : *model->groups()) {
            for (const auto& member : group.assets) {
                if (member.id == assetID) return group;
            }
        }
        throw std::logic_error("no group holds " + assetID);
    }
    QVariantMap props() const { return {{"controller", QVariant::fromValue(controller.get())}}; }

    fs::path root;
    std::unique_ptr<ScanViewModel> model;
    std::unique_ptr<ResultsCleanupController> controller;
};

TEST_F(NamesAsWrittenViewTest, TheResultsListShowsNamesAndTagsAsWritten) {
    scannedMarkupNames();
    test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(1000, 1400));
    ASSERT_TRUE(harness.isValid());
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("assetRow_d"); }));
    EXPECT_TRUE(showsAsWritten(harness.window(), {kBold, kPicture, kBreak, kEntity, kBoldTag}));
}

TEST_F(NamesAsWrittenViewTest, TheProofInspectorShowsNamesAndTagsAsWritten) {
    scannedMarkupNames();
    test::QmlHarness harness(QStringLiteral("ProofInspectorView.qml"), props(), QSize(520, 1400));
    ASSERT_TRUE(harness.isValid());
    const struct {
        const char* first;
        std::vector<std::string> names;
    } groups[] = {{"a", {kBold, kPicture, kBoldTag}}, {"c", {kBreak, kEntity}}};
    for (const auto& g : groups) {
        model->selectGroup(groupOf(g.first), false);
        settle();
        ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("inspectorHeader"); }));
        if (!harness.isShown(QStringLiteral("inspectorRow_") + g.first)) {
            ASSERT_TRUE(harness.click("detailsDisclosure"));
        }
        ASSERT_TRUE(test::waitUntil([&] { return harness.isShown(QStringLiteral("inspectorRow_") + g.first); }));
        EXPECT_TRUE(showsAsWritten(harness.window(), g.names)) << "the group of " << g.first;
    }
}

// The sheet that lists what will move to the Trash names each file as it is on disk.
TEST_F(NamesAsWrittenViewTest, TheFilesSelectedForCleanupAreListedAsWritten) {
    scannedMarkupNames();
    model->setSelectedAssetIDs({"b", "d"});
    settle();
    controller->moveToTrashFromCleanupBar();
    ASSERT_TRUE(test::waitUntil([&] { return controller->hasPendingConfirmation(); }));
    controller->triggerAlertButton(static_cast<int>(TrashAlertButton::Action::reviewSelectedFiles));
    ASSERT_TRUE(controller->hasTrashSelectionReview());
    test::QmlHarness harness(QStringLiteral("TrashSelectionReviewView.qml"), props(), QSize(1000, 700));
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("trashReviewRow1"); }));
    EXPECT_TRUE(showsAsWritten(harness.window(), {kPicture, kEntity}));
}

// A tag that holds a picture of a web address: showing the file's row (its tags drawn) requests
// nothing from that address. The last image of the engine, loaded from the same address after the
// row is shown, marks the moment by which the row's request would have been made.
TEST_F(NamesAsWrittenViewTest, ShowingATagThatNamesAWebPictureRequestsNothing) {
    LocalListener listener;
    const QString beacon = QStringLiteral("<img src=\"%1\" width=40 height=16>").arg(listener.url("beacon.png?file=holiday"));
    scanned({file("a", "x/holiday.mp4", 100, {"holiday", beacon.toStdString()}), file("b", "y/holiday.mp4", 90),
             file("c", "x/c.mp4", 80), file("d", "z/d.mp4", 70)});
    test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(1000, 1400));
    ASSERT_TRUE(harness.isValid());
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("assetRow_a"); }));
    EXPECT_TRUE(showsAsWritten(harness.window(), {beacon.toStdString()}));
    EXPECT_EQ(loadImage(harness, listener.url("last.png")), 3); // Image.Error
    EXPECT_EQ(listener.connections(), 0);
}

// The shown text items inside open popups (tooltips, menus, sheets) of the window.
void collectPopupTexts(QQuickItem* item, bool inPopup, std::vector<QQuickItem*>& texts) {
    if (!item->isVisible()) return;
    inPopup = inPopup || item->inherits("QQuickPopupItem");
    if (inPopup && item->inherits("QQuickText")) texts.push_back(item);
    for (QQuickItem* child : item->childItems()) collectPopupTexts(child, inPopup, texts);
}

// A file row's folder path, cut short in a narrow list, shows the whole path in a tooltip while the
// pointer rests on it: the tooltip holds the path as written and draws it as plain text.
TEST_F(NamesAsWrittenViewTest, TheFolderPathTooltipShowsTheFolderAsWritten) {
    const std::string bold = "<b>bold folder";
    const std::string picture = "<img src=nothing width=400 height=120>pic";
    const std::string deep = "a folder with a name long enough to be cut short in a narrow list/";
    scanned({file("a", deep + bold + "/a.mp4", 100), file("b", "y/b.mp4", 90), file("c", deep + picture + "/c.mp4", 80),
             file("d", "z/d.mp4", 70)});
    test::QmlHarness harness(QStringLiteral("FileResultsView.qml"), props(), QSize(520, 1400));
    ASSERT_TRUE(harness.isValid());
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("assetRow_d"); }));
    for (const std::string& folder : {bold, picture}) {
        const QString name = QString::fromStdString(folder);
        std::vector<QQuickItem*> texts;
        collectTexts(harness.window()->contentItem(), texts);
        const auto path = std::find_if(texts.begin(), texts.end(), [&](const QQuickItem* text) {
            return text->property("text").toString().contains(name) && text->property("truncated").toBool();
        });
        ASSERT_NE(path, texts.end()) << "no cut-short folder path shows " << folder;
        const QString written = (*path)->property("text").toString();
        QTest::mouseMove(harness.window(), (*path)->mapToScene(QPointF((*path)->width() / 2, (*path)->height() / 2)).toPoint());

        QQuickItem* tip = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            std::vector<QQuickItem*> shown;
            QQuickItem* content = harness.window()->contentItem();
            collectPopupTexts(content->parentItem() ? content->parentItem() : content, false, shown);
            const auto found = std::find_if(shown.begin(), shown.end(), [&](const QQuickItem* t) {
                return t->property("text").toString() == written;
            });
            tip = found == shown.end() ? nullptr : *found;
            return tip != nullptr;
        })) << "no tooltip shows " << folder;
        test::QmlHarness::settle();
        EXPECT_EQ(tip->property("textFormat").toInt(), 0) << folder << ": the tooltip decides by content"; // Text.PlainText
    }
}

// The Added Files window and its folder comparison, over incoming files with such names in a folder
// whose name is markup too.
TEST_F(NamesAsWrittenViewTest, TheAddedFilesWindowAndTheFolderComparisonShowNamesAsWritten) {
    const std::string inbox = "inbox/<i>Trips</i>";
    model = makeModel(false);
    auto incoming = [&](const std::string& id, const std::string& name, const std::string& kept) {
        VideoAsset added = file(id, inbox + "/" + name, 100);
        VideoAsset copy = file(id + "-kept", "kept/" + kept, 100);
        copy.metadata.width = 1920;
        copy.metadata.height = 1080;
        model->libraryStore().saveIncomingDuplicateEvent(test::incomingEvent(id, added, {copy}));
    };
    incoming("n1", kBold, kPicture);
    incoming("n2", kBreak, kEntity);
    test::QmlHarness harness(QStringLiteral("IncomingDuplicatesView.qml"), {{"viewModel", QVariant::fromValue(model.get())}},
                             QSize(1400, 900));
    ASSERT_TRUE(harness.isValid());
    auto* review = harness.root()->property("controller").value<IncomingReviewController*>();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return review->eventRows().size() == 2; }));
    EXPECT_TRUE(showsAsWritten(harness.window(), {"<i>Trips</i>", kBold, kBreak}));

    ASSERT_TRUE(harness.click("compareFoldersButton"));
    ASSERT_TRUE(test::waitUntil([&] { return review->comparison() != nullptr; })) << model->errorMessage().value_or("");
    ASSERT_TRUE(test::waitUntil([&] { return harness.isShown("comparisonSheet"); }));
    EXPECT_TRUE(showsAsWritten(harness.window(), {kBold, kBreak, kPicture, kEntity}));
}

// Whatever a view is given, the engine loads local resources only: a picture from a web address,
// as an image or inside rich text, fails without a connection, and a local file still loads.
TEST(LocalOnlyEngine, AViewLoadsLocalPicturesAndNothingFromTheNetwork) {
    LocalListener listener;
    test::TempDir folder("veradon-local-only");
    const fs::path picture = folder.path() / "local.png";
    QImage pixel(2, 2, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    ASSERT_TRUE(pixel.save(QString::fromStdString(picture.string())));
    test::QmlHarness harness(QStringLiteral("StaticText.qml"), {{"text", "x"}}, QSize(200, 100));
    ASSERT_TRUE(harness.isValid());

    EXPECT_EQ(loadImage(harness, QUrl::fromLocalFile(QString::fromStdString(picture.string())).toString()), 1); // Ready
    QQmlComponent rich(&harness.engine());
    rich.setData("import QtQuick\nText { textFormat: Text.RichText }", QUrl());
    std::unique_ptr<QObject> text(
        rich.createWithInitialProperties({{"text", QStringLiteral("<img src=\"%1\">").arg(listener.url("inline.png"))}}));
    ASSERT_TRUE(text);
    qobject_cast<QQuickItem*>(text.get())->setParentItem(harness.window()->contentItem());
    EXPECT_EQ(loadImage(harness, listener.url("image.png")), 3); // Error
    EXPECT_EQ(listener.connections(), 0);
}

// The application's style draws the text of tooltips (attached to a control or declared), of labels
// that state no format and of buttons as written, wherever they are used: in the views and in Qt's
// own panels (the names in its file panel, the folders of its path bar). A button keeps the mnemonic
// of a dialog's button texts.
TEST(ApplicationStyle, TooltipsLabelsAndButtonsDrawTheirTextAsWritten) {
    const QString name = QStringLiteral("<b>bold folder");
    test::TempDir home("veradon-style");
    const fs::path folder = home.path() / name.toStdString();
    fs::create_directory(folder);
    std::ofstream(folder / "video.mp4") << "video";
    // `shown` is what the text item draws of `given`, where the two differ (a button's mnemonic).
    const struct {
        const char* name;
        const char* source;
        QString given;
        QString shown;
    } cases[] = {
        {"an attached tooltip", "Item { property string t; property bool shown; width: 100; height: 30; "
                                "ToolTip.text: t; ToolTip.visible: shown }", name, name},
        {"a tooltip of its own", "Item { id: host; property string t; property bool shown; width: 100; height: 30; "
                                 "ToolTip { text: host.t; visible: host.shown } }", name, name},
        {"a label", "Label { property string t; property bool shown; text: t }", name, name},
        {"a button", "Button { property string t; property bool shown; text: t }", name, name},
        {"a button's mnemonic", "Button { property string t; property bool shown; text: t }",
         QStringLiteral("&Open <b>&& close"), QStringLiteral("Open <b>& close")},
        {"a folder's name in Qt's own file panel", "Item { id: host; property string t; property bool shown; property url folder; "
                                                   "FileDialog { parentWindow: host.Window.window; currentFolder: host.folder; visible: host.shown } }",
         name, name},
        {"a folder of the path bar of Qt's own file panel", "Item { id: host; property string t; property bool shown; property url folder; "
                                                            "FileDialog { parentWindow: host.Window.window; "
                                                            "currentFolder: host.folder + \"/\" + encodeURIComponent(host.t); visible: host.shown } }",
         name, name},
    };
    test::QmlHarness harness(QStringLiteral("StaticText.qml"), {{"text", "x"}}, QSize(900, 700));
    ASSERT_TRUE(harness.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QQmlComponent component(&harness.engine());
        component.setData(QByteArray("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Dialogs\n") + c.source, QUrl());
        std::unique_ptr<QObject> object(component.createWithInitialProperties({{"t", c.given}}));
        ASSERT_TRUE(object) << component.errorString().toStdString();
        qobject_cast<QQuickItem*>(object.get())->setParentItem(harness.window()->contentItem());
        if (object->property("folder").isValid()) {
            object->setProperty("folder", QUrl::fromLocalFile(QString::fromStdString(home.path().string())));
        }
        object->setProperty("shown", true);
        std::vector<QQuickItem*> drawn;
        ASSERT_TRUE(test::waitUntil([&] {
            std::vector<QQuickItem*> texts;
            QQuickItem* content = harness.window()->contentItem();
            collectTexts(content->parentItem() ? content->parentItem() : content, texts);
            drawn.clear();
            std::copy_if(texts.begin(), texts.end(), std::back_inserter(drawn),
                         [&](const QQuickItem* text) { return text->property("text").toString() == c.given; });
            return !drawn.empty();
        })) << "the text is never shown";
        for (const QQuickItem* text : drawn) {
            EXPECT_EQ(text->property("textFormat").toInt(), 0) << "a " << text->metaObject()->className(); // Text.PlainText
            QQmlComponent plain(&harness.engine());
            plain.setData("import QtQuick\nText { textFormat: Text.PlainText }", QUrl());
            std::unique_ptr<QObject> written(plain.createWithInitialProperties({{"text", c.shown}, {"font", text->property("font")}}));
            ASSERT_TRUE(written);
            EXPECT_EQ(text->implicitWidth(), qobject_cast<QQuickItem*>(written.get())->implicitWidth()) << "not drawn as " << c.shown.toStdString();
        }
        object->setProperty("shown", false);
    }
}

} // namespace
} // namespace veradon
