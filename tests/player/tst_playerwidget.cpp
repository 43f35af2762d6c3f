#include "player/playerwidget.h"
#include "plugin/ostrelplugin.h"

#include "peerprocess.h"
#include "streamfixture.h"
#include "testsupport.h"
#include "workstationwindow.h"

#include <QDockWidget>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>

#include <memory>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// An address that fails at once, for tests that need no picture.
QString missingFile()
{
    return QStringLiteral("/nonexistent/ostrel-test/missing.mp4");
}

// The video frame's area in its own coordinates, where the picture is painted.
QRect visibleArea(PlayerWidget *player)
{
    return player->findChild<QFrame *>(QStringLiteral("video"))->rect();
}

} // namespace

class TestPlayerWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void formAtConstruction();
    void failedOpeningShowsReason();
    void playsFiles_data();
    void playsFiles();
    void fullRangePictureKeepsItsLevels();
    void sizelessStreamPlaysAt640x480();
    void pictureFitsTheFrame();
    void controlDigitsResize();
    void deleteClosesSceneProxy();
    void overlayAndTextsOverThePicture();
    void bewardShowsItsPage();
    void pluginDeletesPlayersOfTopLevelWindows();
    void showsFramesInTheWorkstation();

private:
    StreamFixture m_media;
};

void TestPlayerWidget::initTestCase()
{
    // The sources are broken on purpose in places; keep the decoder quiet.
    av_log_set_level(AV_LOG_FATAL);
    QVERIFY(m_media.makeFiles(
        {QStringLiteral("h264.mp4"), QStringLiteral("mpeg4.avi"), QStringLiteral("audio_h264.mkv"),
            QStringLiteral("h264_640x480.mp4"), QStringLiteral("h264_1280x720.mp4"),
            QStringLiteral("gray40_mjpeg.avi"), QStringLiteral("nosize.ts")}));
}

void TestPlayerWidget::formAtConstruction()
{
    QWidget parent;
    auto *player = new PlayerWidget(&parent, QStringLiteral("http://user:secret@127.0.0.1:1/cam"),
        false, QStringLiteral("--network-caching=300"));
    QCOMPARE(player->objectName(), QStringLiteral("PlayerWidget"));
    QCOMPARE(parent.windowTitle(), QStringLiteral("Camera http://127.0.0.1:1/cam"));
    QVERIFY(player->windowTitle().isEmpty());
    QCOMPARE(player->playerOptions(), QStringLiteral("--network-caching=300"));

    auto *pages = player->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    QVERIFY(pages);
    QCOMPARE(pages->currentIndex(), 1);
    QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("videoPage"));
    QCOMPARE(pages->widget(1)->objectName(), QStringLiteral("loadingPage"));
    QCOMPARE(pages->widget(2)->objectName(), QStringLiteral("bewardPage"));

    auto *label = player->findChild<QLabel *>(QStringLiteral("label_2"));
    QCOMPARE(label->text(), QStringLiteral("Player initialization ..."));
    QVERIFY(player->findChild<QProgressBar *>(QStringLiteral("progressBar"))->isVisibleTo(player));

    // No audio: both properties keep their fixed values.
    QVERIFY(player->setProperty("volume", 55));
    QVERIFY(player->setProperty("mute", false));
    QCOMPARE(player->property("volume").toInt(), 0);
    QCOMPARE(player->property("mute").toBool(), true);

    PlayerWidget orphan(nullptr, QStringLiteral("rtsp://admin:pw@127.0.0.1:1/stream"));
    QCOMPARE(orphan.windowTitle(), QStringLiteral("Camera rtsp://127.0.0.1:1/stream"));
    QCOMPARE(orphan.size(), QSize(452, 331));
}

void TestPlayerWidget::failedOpeningShowsReason()
{
    PlayerWidget player(nullptr, missingFile());
    player.show();
    QVERIFY(TestSupport::waitUntil([&] { return !player.initError().isEmpty(); }, 5000));
    QTRY_COMPARE(player.findChild<QLabel *>(QStringLiteral("label_2"))->text(),
        QStringLiteral("Error ffmpeg initialization: No such file or directory"));
    QCOMPARE(StreamFixture::currentPage(&player), 1);
    QVERIFY(player.findChild<QProgressBar *>(QStringLiteral("progressBar"))->isHidden());
    QVERIFY(player.currentFrame().isNull());

    // A source with no picture at all fails its opening instead of decoding.
    QTemporaryDir dir;
    const QString audioOnly = dir.filePath(QStringLiteral("tone.wav"));
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=duration=1"), audioOnly}),
        0);
    PlayerWidget silent(nullptr, audioOnly);
    QTRY_COMPARE_WITH_TIMEOUT(
        silent.initError(), QStringLiteral("No video stream in the source"), 5000);
    QTRY_VERIFY(silent.findChild<QLabel *>(QStringLiteral("label_2"))
                    ->text()
                    .endsWith(QStringLiteral("No video stream in the source")));
}

void TestPlayerWidget::playsFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("H.264") << QStringLiteral("h264.mp4");
    QTest::newRow("MPEG-4") << QStringLiteral("mpeg4.avi");
    // Audio packets, here of the first stream, are read and passed over.
    QTest::newRow("audio first") << QStringLiteral("audio_h264.mkv");
}

void TestPlayerWidget::playsFiles()
{
    QFETCH(QString, file);
    PlayerWidget player(nullptr, m_media.file(file));
    player.show();
    QVERIFY(StreamFixture::waitForPicture(&player));
    QCOMPARE(player.videoSize(), QSize(320, 240));
    QCOMPARE(player.aspectPercent(), 133);
    QCOMPARE(player.currentFrame().format(), QImage::Format_RGB888);
    QCOMPARE(player.focusPolicy(), Qt::StrongFocus);
}

void TestPlayerWidget::fullRangePictureKeepsItsLevels()
{
    PlayerWidget player(nullptr, m_media.file(QStringLiteral("gray40_mjpeg.avi")));
    QVERIFY(StreamFixture::waitForPicture(&player));
    // Read as limited range, a level of 40 would come out near 28.
    const QColor centre = player.currentFrame().pixelColor(160, 120);
    QVERIFY2(qAbs(centre.red() - 40) <= 3 && qAbs(centre.green() - 40) <= 3
            && qAbs(centre.blue() - 40) <= 3,
        qPrintable(centre.name()));
}

void TestPlayerWidget::sizelessStreamPlaysAt640x480()
{
    PlayerWidget player(nullptr, m_media.file(QStringLiteral("nosize.ts")));
    player.show();
    QVERIFY(StreamFixture::waitForPicture(&player, 20000));
    QCOMPARE(player.videoSize(), QSize(640, 480));
    QCOMPARE(player.aspectPercent(), 133);
    const QImage frame = player.currentFrame();
    QCOMPARE(frame.size(), QSize(640, 480));
    // The 320x240 pictures are scaled up to fill it, not put in a corner.
    QVERIFY(!StreamFixture::isBlack(frame.copy(320, 240, 320, 240)));
}

void TestPlayerWidget::pictureFitsTheFrame()
{
    PlayerWidget player(nullptr, m_media.file(QStringLiteral("h264_640x480.mp4")));
    player.show();
    QVERIFY(StreamFixture::waitForPicture(&player));
    QCOMPARE(player.aspectPercent(), 133);

    const QList<QSize> sizes {{300, 600}, {900, 300}, {640, 480}, {500, 500}, {200, 700}};
    for (const QSize &size : sizes) {
        player.resize(size);
        QTRY_COMPARE(player.size(), size);
        const QRect frame = visibleArea(&player);
        const QRect picture = player.videoRect();
        const QByteArray where = QStringLiteral("frame %1x%2 picture %3,%4 %5x%6")
                                     .arg(frame.width())
                                     .arg(frame.height())
                                     .arg(picture.x())
                                     .arg(picture.y())
                                     .arg(picture.width())
                                     .arg(picture.height())
                                     .toLatin1();
        QVERIFY2(frame.contains(picture), where);
        // Full in one direction, centred in the other, proportions kept.
        QVERIFY2(picture.width() == frame.width() || picture.height() == frame.height(), where);
        QVERIFY2(qAbs(picture.width() * 100 - picture.height() * 133) <= 133 + 100, where);
        QVERIFY2(
            qAbs((picture.left() - frame.left()) - (frame.right() - picture.right())) <= 1, where);
        QVERIFY2(
            qAbs((picture.top() - frame.top()) - (frame.bottom() - picture.bottom())) <= 1, where);
    }

    // Taller than wide: the frame's full width, centred vertically.
    player.resize(300, 600);
    QTRY_COMPARE(player.size(), QSize(300, 600));
    const QRect frame = visibleArea(&player);
    QCOMPARE(player.videoRect().width(), frame.width());
    QCOMPARE(player.videoRect().height(), frame.width() * 100 / 133);
}

void TestPlayerWidget::controlDigitsResize()
{
    QDockWidget dock;
    auto *player = new PlayerWidget(&dock, m_media.file(QStringLiteral("h264_1280x720.mp4")));
    dock.setWidget(player);
    dock.show();
    QVERIFY(StreamFixture::waitForPicture(player));

    QTest::keyClick(player, Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(dock.size(), QSize(640, 360));
    QTest::keyClick(player, Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(dock.size(), QSize(320, 180));
    QTest::keyClick(player, Qt::Key_5, Qt::ControlModifier);
    QCOMPARE(dock.size(), QSize(1600, 900));

    // Control with another key is left to the widget's base class, which
    // passes it on; keys without Control are taken and do nothing.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_7, Qt::ControlModifier);
    QApplication::sendEvent(player, &other);
    QVERIFY(!other.isAccepted());
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier);
    QApplication::sendEvent(player, &plain);
    QVERIFY(plain.isAccepted());
    QCOMPARE(dock.size(), QSize(1600, 900));

    // Without a parent the player itself (and its frame) take the size.
    player->setParent(nullptr);
    player->show();
    QTest::keyClick(player, Qt::Key_4, Qt::ControlModifier);
    QCOMPARE(player->size(), QSize(1280, 720));
    QTest::keyClick(player, Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(player->size(), QSize(320, 180));
    delete player;
}

void TestPlayerWidget::deleteClosesSceneProxy()
{
    QGraphicsScene scene;
    auto *proxy = new QGraphicsProxyWidget;
    scene.addItem(proxy);
    PlayerWidget player(nullptr, missingFile());
    QTRY_VERIFY(!player.initError().isEmpty());

    // In a dock (no proxy recorded) Delete does nothing.
    QTest::keyClick(&player, Qt::Key_Delete);
    QVERIFY(proxy->isVisible());

    player.setProperty("sceneProxyWidget", QVariant::fromValue(proxy));
    QTest::keyClick(&player, Qt::Key_Delete, Qt::ShiftModifier);
    QVERIFY(proxy->isVisible());
    QTest::keyClick(&player, Qt::Key_Delete);
    QVERIFY(!proxy->isVisible());
}

void TestPlayerWidget::overlayAndTextsOverThePicture()
{
    // A live camera that can be frozen, so that no new picture clears the
    // texts while they are looked at.
    PeerProcess server;
    const quint16 port = TestSupport::freeTcpPort();
    QVERIFY(StreamFixture::startOneShotServer(&server, port));
    PlayerWidget player(nullptr, StreamFixture::oneShotAddress(port));
    player.resize(420, 330);
    player.show();
    QVERIFY(StreamFixture::waitForPicture(&player));
    server.pause();
    QTest::qWait(300);

    auto *video = player.findChild<QFrame *>(QStringLiteral("video"));
    // The picture's place is kept in the page's coordinates and drawn as is
    // in the frame's, so its last two columns and rows fall outside.
    const QRect picture = player.videoRect() & video->rect();
    QVERIFY(player.videoRect().width() >= 400);

    // A tiny overlay is stretched over exactly the picture.
    QPixmap overlay(4, 3);
    overlay.fill(QColor(0, 0, 255));
    player.newOverlayImage(overlay);
    QImage shot = video->grab().toImage();
    const QPoint inside = picture.center();
    QCOMPARE(shot.pixelColor(inside), QColor(0, 0, 255));
    QCOMPARE(shot.pixelColor(picture.left() + 1, picture.bottom() - 1), QColor(0, 0, 255));
    QCOMPARE(shot.pixelColor(picture.right() - 1, picture.top() + 1), QColor(0, 0, 255));
    player.newOverlayImage(QPixmap());
    shot = video->grab().toImage();
    QVERIFY(shot.pixelColor(inside) != QColor(0, 0, 255));

    // A warning is red within the top fifth of the picture, and clears the
    // notice.
    QVERIFY(QMetaObject::invokeMethod(
        &player, "printWarning", Q_ARG(QString, QStringLiteral("Twenty characters!!"))));
    QVERIFY(player.infoText().isEmpty());
    overlay.fill(Qt::black);
    player.newOverlayImage(overlay);
    shot = video->grab().toImage();
    const int bandBottom = player.videoRect().top() + player.videoRect().height() * 2 / 10;
    int redInBand = 0;
    int redBelow = 0;
    for (int y = picture.top(); y <= picture.bottom(); ++y) {
        for (int x = picture.left(); x <= picture.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 80 && c.blue() < 80)
                ++(y < bandBottom ? redInBand : redBelow);
        }
    }
    QVERIFY(redInBand > 200);
    QCOMPARE(redBelow, 0);

    // The next picture clears the warning.
    server.resume();
    QTRY_VERIFY_WITH_TIMEOUT(player.warningText().isEmpty(), 5000);
}

void TestPlayerWidget::bewardShowsItsPage()
{
    PlayerWidget player(nullptr, QStringLiteral("beward://admin:pw@127.0.0.1:8080"));
    QVERIFY(player.isBeward());
    QCOMPARE(StreamFixture::currentPage(&player), 2);
    auto *page = player.findChild<QWidget *>(QStringLiteral("bewardPage"));
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), QStringLiteral("Beward ActiveX component not found"));
    QVERIFY(player.initError().isEmpty());
    QVERIFY(player.currentFrame().isNull());
}

void TestPlayerWidget::pluginDeletesPlayersOfTopLevelWindows()
{
    WorkstationWindow window;
    QWidget floating;
    auto plugin = std::make_unique<OstrelPlugin>();

    auto *dock = new QDockWidget(QStringLiteral("cam"), &window);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    QPointer<PlayerWidget> docked = new PlayerWidget(dock, missingFile());
    dock->setWidget(docked);
    QPointer<PlayerWidget> nested = new PlayerWidget(new QWidget(&floating), missingFile());
    QTRY_VERIFY(!docked->initError().isEmpty() && !nested->initError().isEmpty());

    plugin.reset();
    QVERIFY(!docked);
    QVERIFY(!nested);
    QVERIFY(window.findChildren<QDockWidget *>().contains(dock));
}

void TestPlayerWidget::showsFramesInTheWorkstation()
{
    PeerProcess camera;
    const quint16 port = TestSupport::freeTcpPort();
    QVERIFY(StreamFixture::startOneShotServer(&camera, port));

    WorkstationWindow window;
    OstrelPlugin plugin;
    window.resize(1100, 600);
    auto *dock = new QDockWidget(&window);
    dock->setObjectName(QStringLiteral("camera"));
    auto *player = new PlayerWidget(dock, StreamFixture::oneShotAddress(port));
    player->setMinimumSize(480, 360);
    dock->setWidget(player);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.show();
    QVERIFY(StreamFixture::waitForPicture(player));
    QCOMPARE(
        dock->windowTitle(), QStringLiteral("Camera %1").arg(StreamFixture::oneShotAddress(port)));
    QTest::qWait(300);

    const QImage shot = window.grab().toImage();
    const QString target = qEnvironmentVariable("OSTREL_PLAYER_SCREENSHOT");
    if (!target.isEmpty())
        QVERIFY(shot.save(target));
    auto *video = player->findChild<QFrame *>(QStringLiteral("video"));
    const QRect picture =
        (player->videoRect() & video->rect()).translated(video->mapTo(&window, QPoint(0, 0)));
    // The test picture's colour bars reach the screen.
    QSet<QRgb> colours;
    for (int x = picture.left(); x < picture.right(); x += 4)
        colours.insert(shot.pixel(x, picture.top() + picture.height() / 4) & 0xe0e0e0);
    QVERIFY2(colours.size() >= 5, qPrintable(QString::number(colours.size())));
    delete player;
}

QTEST_MAIN(TestPlayerWidget)
#include "tst_playerwidget.moc"
