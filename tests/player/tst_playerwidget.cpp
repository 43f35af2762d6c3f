#include "player/playeroptions.h"
#include "player/playerwidget.h"

#include "peerprocess.h"
#include "streamfixture.h"
#include "testsupport.h"

#include <QDockWidget>
#include <QFrame>
#include <QTest>

extern "C" {
#include <libavutil/log.h>
}

class TestPlayerWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void titleGoesToTheParent();
    void optionsMapOntoTheLibrary_data();
    void optionsMapOntoTheLibrary();
    void audioOnlySourceFailsToOpen();
    void playsFiles_data();
    void playsFiles();
    void fullRangePictureKeepsItsLevels();
    void sizelessStreamPlaysAt640x480();
    void pictureFitsTheFrame();
    void controlDigitsResize();
    void overlayAndTextsOverThePicture();

private:
    StreamFixture m_media;
};

void TestPlayerWidget::initTestCase()
{
    // The sources are broken on purpose in places; keep the decoder quiet.
    av_log_set_level(AV_LOG_FATAL);
    QVERIFY(m_media.makeFiles({QStringLiteral("h264.mp4"), QStringLiteral("mpeg4.avi"),
                               QStringLiteral("audio_h264.mkv"), QStringLiteral("h264_640x480.mp4"),
                               QStringLiteral("h264_1280x720.mp4"),
                               QStringLiteral("gray40_mjpeg.avi"), QStringLiteral("nosize.ts")}));
}

// The title, without credentials, names the dock or window the player is
// in, or the player itself when it has no parent.
void TestPlayerWidget::titleGoesToTheParent()
{
    QWidget parent;
    auto *player = new PlayerWidget(&parent, QStringLiteral("http://user:secret@127.0.0.1:1/cam"));
    QCOMPARE(parent.windowTitle(), QStringLiteral("Camera http://127.0.0.1:1/cam"));
    QVERIFY(player->windowTitle().isEmpty());
    PlayerWidget orphan(nullptr, QStringLiteral("rtsp://admin:pw@127.0.0.1:1/stream"));
    QCOMPARE(orphan.windowTitle(), QStringLiteral("Camera rtsp://127.0.0.1:1/stream"));
    // A raw password holds what a URL parser takes for the end of it (made
    // so that the stream is still opened on loopback).
    PlayerWidget raw(nullptr,
                     QStringLiteral("rtsp://admin:p@127.0.0.1:1/s#w?d@127.0.0.1:1/stream"));
    QCOMPARE(raw.windowTitle(), QStringLiteral("Camera rtsp://127.0.0.1:1/stream"));
}

// A source with no picture at all fails its opening instead of decoding.
// (An unreachable one is in tst_playerrestart.)
void TestPlayerWidget::audioOnlySourceFailsToOpen()
{
    QTemporaryDir dir;
    const QString audioOnly = dir.filePath(QStringLiteral("tone.wav"));
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                               QStringLiteral("-v error -f lavfi -i sine=duration=1").split(' ')
                                   << audioOnly),
             0);
    PlayerWidget silent(nullptr, audioOnly);
    QTRY_COMPARE_WITH_TIMEOUT(silent.initError(), QStringLiteral("No video stream in the source"),
                              5000);
    QTRY_VERIFY(StreamFixture::loadingText(&silent).contains(silent.initError()));
    QCOMPARE(StreamFixture::currentPage(&silent), 1);
}

namespace {

QString joined(const QList<PlayerOptions::Option> &options)
{
    QStringList pairs;
    for (const PlayerOptions::Option &option : options)
        pairs << QString::fromLatin1(option.first + '=' + option.second);
    return pairs.join(QLatin1Char(' '));
}

} // namespace

// The camera list's player options, hostile text, as the media library
// gets them: `input` for an RTSP and an HTTP address, `decoder` for a
// stream of 25 pictures a second (or `interval` ms) on `cores` cores.
void TestPlayerWidget::optionsMapOntoTheLibrary_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("caching");
    QTest::addColumn<QString>("rtspInput");
    QTest::addColumn<QString>("httpInput");
    QTest::addColumn<QString>("decoder");
    QTest::addColumn<int>("ignored");

    // Without a caching the library's defaults stay.
    QTest::newRow("none") << QString() << 40 << 2 << -1 << "" << "" << "" << 0;
    QTest::newRow("the list's usual") << "--network-caching=300" << 40 << 2 << 300
                                      << "analyzeduration=300000 max_delay=300000"
                                      << "analyzeduration=300000" << "thread_type=slice" << 0;
    // Nought waits for nothing; the probing gets its shortest time, as 0
    // would mean the library's default.
    QTest::newRow("nought") << " \t--network-caching=0\n" << 40 << 2 << 0
                            << "analyzeduration=1000 max_delay=0" << "analyzeduration=1000"
                            << "thread_type=slice" << 0;
    // Held pictures fit in a tenth of the caching, and threads in the cores.
    QTest::newRow("a second") << "--network-caching=1000" << 40 << 16 << 1000
                              << "analyzeduration=1000000 max_delay=1000000"
                              << "analyzeduration=1000000" << "threads=3" << 0;
    QTest::newRow("few cores") << "--network-caching=5000" << 40 << 2 << 5000
                               << "analyzeduration=5000000 max_delay=1000000"
                               << "analyzeduration=5000000" << "threads=3" << 0;
    QTest::newRow("slow pictures") << "--network-caching=1000" << 200 << 16 << 1000
                                   << "analyzeduration=1000000 max_delay=1000000"
                                   << "analyzeduration=1000000" << "thread_type=slice" << 0;
    QTest::newRow("rate unknown") << "--network-caching=2000" << 0 << 16 << 2000
                                  << "analyzeduration=2000000 max_delay=1000000"
                                  << "analyzeduration=2000000" << "threads=6" << 0;
    QTest::newRow("bounded") << "--network-caching=99999999999" << 1 << 64 << 60000
                             << "analyzeduration=60000000 max_delay=1000000"
                             << "analyzeduration=60000000" << "threads=16" << 1;
    // Other spellings; the last caching counts.
    QTest::newRow("spellings") << ":network-caching=200 --NETWORK-CACHING 100" << 40 << 2 << 100
                               << "analyzeduration=100000 max_delay=100000"
                               << "analyzeduration=100000" << "thread_type=slice" << 0;
    QTest::newRow("others ignored") << "--rtsp-tcp --network-caching=300 -I dummy" << 40 << 2
                                    << 300 << "analyzeduration=300000 max_delay=300000"
                                    << "analyzeduration=300000" << "thread_type=slice" << 2;
    QTest::newRow("stray words") << "300 --network-caching=250 - -- ---x" << 40 << 2 << 250
                                 << "analyzeduration=250000 max_delay=250000"
                                 << "analyzeduration=250000" << "thread_type=slice" << 4;
    QTest::newRow("negative") << "--network-caching -5" << 40 << 2 << -1 << "" << "" << "" << 1;
    QTest::newRow("not a number") << "--network-caching=3e2 --network-caching= --network-caching"
                                  << 40 << 2 << -1 << "" << "" << "" << 3;
    QTest::newRow("too many") << QStringLiteral("--x ").repeated(40) + "--network-caching=300"
                              << 40 << 2 << -1 << "" << "" << "" << PlayerOptions::MaxOptions + 1;
    QTest::newRow("too long") << QString(PlayerOptions::MaxTextLength, QLatin1Char(' '))
            + "--network-caching=300"
                              << 40 << 2 << -1 << "" << "" << "" << 1;
}

void TestPlayerWidget::optionsMapOntoTheLibrary()
{
    QFETCH(QString, text);
    QFETCH(int, interval);
    QFETCH(int, cores);
    QFETCH(int, caching);
    QFETCH(QString, rtspInput);
    QFETCH(QString, httpInput);
    QFETCH(QString, decoder);
    QFETCH(int, ignored);

    const PlayerOptions options = PlayerOptions::parse(text);
    QCOMPARE(options.cachingMs(), caching);
    QCOMPARE(joined(options.inputOptions("rtsp")), rtspInput);
    QCOMPARE(joined(options.inputOptions("http")), httpInput);
    QCOMPARE(joined(options.decoderOptions(interval, cores)), decoder);
    QCOMPARE(options.ignored().size(), ignored);
}

void TestPlayerWidget::playsFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("options");
    QTest::newRow("H.264") << QStringLiteral("h264.mp4") << QString();
    QTest::newRow("MPEG-4") << QStringLiteral("mpeg4.avi") << QStringLiteral("--network-caching=0");
    // Audio packets, here of the first stream, are read and passed over.
    QTest::newRow("audio first") << QStringLiteral("audio_h264.mkv")
                                 << QStringLiteral("--network-caching=300 --no-audio");
}

void TestPlayerWidget::playsFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, options);
    PlayerWidget player(nullptr, m_media.file(file), false, options);
    player.show();
    QVERIFY(StreamFixture::waitForPicture(&player));
    QCOMPARE(player.videoSize(), QSize(320, 240));
    QCOMPARE(player.aspectPercent(), 133);
    // Converted straight to the size it is shown at.
    QTRY_COMPARE(player.currentFrame().size(), player.videoRect().size());
}

void TestPlayerWidget::fullRangePictureKeepsItsLevels()
{
    PlayerWidget player(nullptr, m_media.file(QStringLiteral("gray40_mjpeg.avi")));
    QVERIFY(StreamFixture::waitForPicture(&player));
    // Shown nowhere, the picture keeps its own size.
    const QImage frame = player.currentFrame();
    QCOMPARE(frame.size(), QSize(320, 240));
    // Read as limited range, a level of 40 would come out near 28.
    const QColor centre = frame.pixelColor(160, 120);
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
    QTRY_COMPARE(player.currentFrame().size(), player.videoRect().size());
    const QImage frame = player.currentFrame();
    // The 320x240 pictures are scaled to fill it, not put in a corner.
    QVERIFY(!StreamFixture::isBlack(
        frame.copy(frame.width() / 2, frame.height() / 2, frame.width() / 2, frame.height() / 2)));
}

void TestPlayerWidget::pictureFitsTheFrame()
{
    PlayerWidget player(nullptr, m_media.file(QStringLiteral("h264_640x480.mp4")));
    player.show();
    QVERIFY(StreamFixture::waitForPicture(&player));

    // Tall and wide frames: full in one direction, centred in the other.
    for (const QSize &size : {QSize(300, 600), QSize(900, 300)}) {
        player.resize(size);
        QTRY_COMPARE(player.size(), size);
        const QRect frame = player.findChild<QFrame *>(QStringLiteral("video"))->rect();
        const QRect picture = player.videoRect();
        QVERIFY(frame.contains(picture));
        QVERIFY(picture.width() == frame.width() || picture.height() == frame.height());
        QVERIFY(qAbs(picture.width() * 100 - picture.height() * 133) <= 133 + 100);
        QVERIFY(qAbs(picture.center().x() - frame.center().x()) <= 1);
        QVERIFY(qAbs(picture.center().y() - frame.center().y()) <= 1);
        QTRY_COMPARE(player.currentFrame().size(), picture.size());
    }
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
    QTest::keyClick(player, Qt::Key_5, Qt::ControlModifier);
    QCOMPARE(dock.size(), QSize(1600, 900));
    // Control with another key is passed on.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_7, Qt::ControlModifier);
    QApplication::sendEvent(player, &other);
    QVERIFY(!other.isAccepted());

    // Without a parent the player itself takes the size.
    player->setParent(nullptr);
    player->show();
    QTest::keyClick(player, Qt::Key_4, Qt::ControlModifier);
    QCOMPARE(player->size(), QSize(1280, 720));
    delete player;
}

void TestPlayerWidget::overlayAndTextsOverThePicture()
{
    // A live camera that can be frozen, so that no new picture clears the
    // texts while they are looked at.
    PeerProcess server;
    QVERIFY(StreamFixture::startOneShotServer(&server));
    PlayerWidget player(nullptr, StreamFixture::oneShotAddress(server.port()));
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

    // A warning clears the notice, and the next picture clears the warning.
    QVERIFY(QMetaObject::invokeMethod(&player, "printWarning",
                                      Q_ARG(QString, QStringLiteral("Twenty characters!!"))));
    QVERIFY(player.infoText().isEmpty());
    server.resume();
    QTRY_VERIFY_WITH_TIMEOUT(player.warningText().isEmpty(), 5000);
}

QTEST_MAIN(TestPlayerWidget)
#include "tst_playerwidget.moc"
