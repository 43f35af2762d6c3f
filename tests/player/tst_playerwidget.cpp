#include "player/persistentdockwidget.h"
#include "player/playeroptions.h"
#include "player/playerwidget.h"
#include "player/proxysocket.h"
#include "player/scenecamproxywidget.h"
#include "player/stillwriter.h"
#include "player/streamstatistics.h"
#include "player/zoomgeometry.h"

#include "applicationproxyscope.h"
#include "messagecapture.h"
#include "peerprocess.h"
#include "streamfixture.h"
#include "testsupport.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QDockWidget>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

extern "C" {
#include <libavutil/log.h>
}

using TestSupport::waitUntil;

namespace {

// Pixels of roughly `colour` (each channel within `tolerance`).
int countNear(const QImage &image, const QColor &colour, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += qAbs(c.red() - colour.red()) <= tolerance
                     && qAbs(c.green() - colour.green()) <= tolerance
                     && qAbs(c.blue() - colour.blue()) <= tolerance;
        }
    }
    return count;
}

// Until the middle of the picture shown is `colour`, each channel within
// `tolerance`.
bool waitForCentre(PlayerWidget *player, const QColor &colour, int tolerance)
{
    return TestSupport::waitUntil(
        [&] {
            const QImage shown = player->currentFrame();
            return !shown.isNull()
                   && countNear(shown.copy(shown.width() / 2, shown.height() / 2, 1, 1), colour,
                                tolerance);
        },
        5000);
}

// A picture of four coloured quarters with a grey ramp along the bottom:
// what a still must give back, whatever size the player shows it at.
QImage stillSource()
{
    QImage image(640, 480, QImage::Format_RGB32);
    const QColor quarters[] = {QColor(200, 40, 40), QColor(40, 180, 60), QColor(40, 60, 200),
                               QColor(230, 230, 230)};
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const QColor c = y >= 400 ? QColor::fromRgb(x * 255 / 639, x * 255 / 639, x * 255 / 639)
                                      : quarters[(y >= 200 ? 2 : 0) + (x >= 320 ? 1 : 0)];
            image.setPixelColor(x, y, c);
        }
    }
    return image;
}

// Runs steps "event arguments [-> expected]" through `run`, which answers
// each step; a step with an expected part must be answered so.
void runSteps(const QStringList &steps, const std::function<QString(const QStringList &)> &run)
{
    for (const QString &step : steps) {
        const QString result = run(step.section(QStringLiteral(" -> "), 0, 0).split(' '));
        if (step.contains(QStringLiteral(" -> ")))
            QVERIFY2(step.endsWith(QStringLiteral(" -> ") + result), qPrintable(result));
    }
}

constexpr int WaitMs = 5000;

// The next connection a camera (a listener on loopback) accepted.
QTcpSocket *nextConnection(QTcpServer *camera)
{
    return waitUntil([camera] { return camera->hasPendingConnections(); }, WaitMs)
               ? camera->nextPendingConnection()
               : nullptr;
}

// Reads from `socket` until `size` bytes have come or the time is up.
QByteArray receive(QTcpSocket *socket, int size)
{
    QByteArray received;
    waitUntil(
        [&] {
            received += socket->readAll();
            return received.size() >= size;
        },
        WaitMs);
    return received;
}

bool waitUnconnected(const QTcpSocket *socket)
{
    return waitUntil([socket] { return socket->state() == QAbstractSocket::UnconnectedState; },
                     WaitMs);
}

// A player stand-in on the map: a picture area named "frame" above a
// slider, in a proxy held at (50, 40).
SceneCamProxyWidget *placePlayer(QObject *owner, QGraphicsScene *scene, bool childControls)
{
    auto *proxy = new SceneCamProxyWidget(owner, childControls);
    proxy->setFlags(QGraphicsItem::ItemIgnoresTransformations | QGraphicsItem::ItemIsMovable
                    | QGraphicsItem::ItemIsSelectable);
    auto *player = new QWidget;
    auto *layout = new QVBoxLayout(player);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("frame"));
    frame->setMinimumHeight(100);
    layout->addWidget(frame);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(50);
    layout->addWidget(slider);
    player->setGeometry(30, 70, 200, 150);
    proxy->setWidget(player);
    proxy->setAnchorPos(QPointF(50, 40));
    scene->addItem(proxy);
    return proxy;
}

// Dock placement records live for the process: every case uses names of
// its own.
PersistentDockWidget *openDock(QMainWindow *window, const QString &name)
{
    auto *dock = new PersistentDockWidget(window, name);
    dock->setAttribute(Qt::WA_DeleteOnClose);
    dock->setWidget(new QWidget);
    return dock;
}

bool closeAndWait(QDockWidget *dock)
{
    QPointer<QDockWidget> guard(dock);
    return dock->close() && QTest::qWaitFor([&] { return guard.isNull(); }, 2000);
}

} // namespace

class TestPlayerWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void titleHidesCredentials();
    void optionsMapOntoTheLibrary_data();
    void optionsMapOntoTheLibrary();
    void playsFiles_data();
    void playsFiles();
    void operatorTools();
    void statistics_data();
    void statistics();
    void zoomGeometry_data();
    void zoomGeometry();
    void stillNames_data();
    void stillNames();
    void savesStills_data();
    void savesStills();

    // The loopback relay past the application's proxy.
    void relayPassesBytes();
    void playerGoesThroughTheRelay_data();
    void playerGoesThroughTheRelay();
    void makersViewWithoutControl();

    // Where a player sits.
    void dockComesBack();
    void dragOnTheMap_data();
    void dragOnTheMap();

private:
    StreamFixture m_media;
};

void TestPlayerWidget::initTestCase()
{
    // The sources are broken on purpose in places; keep the decoder quiet.
    av_log_set_level(AV_LOG_FATAL);
    QVERIFY(m_media.makeFiles({"h264.mp4", "audio_h264.mkv", "h264_640x480.mp4", "gray40_mjpeg.avi",
                               "nosize.ts", "tone.wav", "garbage.ts", "garbage_between.ts"}));
}

// The title names the dock or window the player is in, or the player
// itself, without credentials, also a raw password a URL parser would cut.
void TestPlayerWidget::titleHidesCredentials()
{
    QWidget parent;
    auto *player = new PlayerWidget(&parent, QStringLiteral("http://user:secret@127.0.0.1:1/cam"));
    QCOMPARE(parent.windowTitle(), QStringLiteral("Camera http://127.0.0.1:1/cam"));
    QVERIFY(player->windowTitle().isEmpty());
    PlayerWidget raw(nullptr,
                     QStringLiteral("rtsp://admin:p@127.0.0.1:1/s#w?d@127.0.0.1:1/stream"));
    QCOMPARE(raw.windowTitle(), QStringLiteral("Camera rtsp://127.0.0.1:1/stream"));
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
    // Expected: the caching, the options of an RTSP and of an HTTP input, of
    // the decoder, and how many words are ignored.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("cores");
    QTest::addColumn<QString>("expected");
    const QString slice = QStringLiteral("thread_type=slice");
    // Without a caching the library's defaults stay.
    QTest::newRow("none") << QString() << 40 << 2 << "-1 |  |  |  | 0";
    QTest::newRow("the list's usual")
        << "--network-caching=300" << 40 << 2
        << "300 | analyzeduration=300000 max_delay=300000 | analyzeduration=300000 | " + slice
               + " | 0";
    // Nought waits for nothing; the probing gets its shortest time, as 0
    // would mean the library's default.
    QTest::newRow("nought") << " \t--network-caching=0\n"
                            << 40 << 2
                            << "0 | analyzeduration=1000 max_delay=0 | analyzeduration=1000 | "
                                   + slice + " | 0";
    // Held pictures fit in a tenth of the caching, and threads in the cores.
    const QString second = "1000 | analyzeduration=1000000 max_delay=1000000 | "
                           "analyzeduration=1000000 | ";
    QTest::newRow("a second") << "--network-caching=1000" << 40 << 16 << second + "threads=3 | 0";
    QTest::newRow("slow pictures")
        << "--network-caching=1000" << 200 << 16 << second + slice + " | 0";
    QTest::newRow("rate unknown") << "--network-caching=2000" << 0 << 16
                                  << "2000 | analyzeduration=2000000 max_delay=1000000 | "
                                     "analyzeduration=2000000 | threads=6 | 0";
    QTest::newRow("bounded") << "--network-caching=99999999999" << 1 << 64
                             << "60000 | analyzeduration=60000000 max_delay=1000000 | "
                                "analyzeduration=60000000 | threads=16 | 1";
    // Other spellings; the last caching counts.
    QTest::newRow("spellings")
        << ":network-caching=200 --NETWORK-CACHING 100" << 40 << 2
        << "100 | analyzeduration=100000 max_delay=100000 | analyzeduration=100000 | " + slice
               + " | 0";
    QTest::newRow("stray words")
        << "300 --network-caching=250 - -- ---x" << 40 << 2
        << "250 | analyzeduration=250000 max_delay=250000 | analyzeduration=250000 | " + slice
               + " | 4";
    QTest::newRow("not a number") << "--network-caching=3e2 --network-caching= --network-caching"
                                  << 40 << 2 << "-1 |  |  |  | 3";
    QTest::newRow("too many") << QStringLiteral("--x ").repeated(40) + "--network-caching=300" << 40
                              << 2
                              << "-1 |  |  |  | " + QString::number(PlayerOptions::MaxOptions + 1);
    QTest::newRow("too long") << QString(PlayerOptions::MaxTextLength, QLatin1Char(' '))
                                     + "--network-caching=300"
                              << 40 << 2 << "-1 |  |  |  | 1";
}

void TestPlayerWidget::optionsMapOntoTheLibrary()
{
    QFETCH(QString, text);
    QFETCH(int, interval);
    QFETCH(int, cores);
    QFETCH(QString, expected);
    const PlayerOptions options = PlayerOptions::parse(text);
    QCOMPARE(
        QStringList({QString::number(options.cachingMs()), joined(options.inputOptions("rtsp")),
                     joined(options.inputOptions("http")),
                     joined(options.decoderOptions(interval, cores)),
                     QString::number(options.ignored().size())})
            .join(QStringLiteral(" | ")),
        expected);
}

void TestPlayerWidget::playsFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("check");
    QTest::newRow("H.264") << "h264.mp4" << QString() << QSize(320, 240) << "fits";
    // Audio packets, here of the first stream, are read and passed over.
    QTest::newRow("audio first") << "audio_h264.mkv"
                                 << "--network-caching=300 --no-audio" << QSize(320, 240) << "";
    // Read as limited range, a level of 40 would come out near 28.
    QTest::newRow("full range") << "gray40_mjpeg.avi" << QString() << QSize(320, 240) << "level 40";
    // The probe gives up on the size: 640x480, the 320x240 pictures fill it.
    QTest::newRow("no size") << "nosize.ts" << QString() << QSize(640, 480) << "fills";
    QTest::newRow("Control and a digit")
        << "h264_640x480.mp4" << QString() << QSize(640, 480) << "keys";
    // Bytes the demuxer cannot read are skipped; the pictures after them show.
    QTest::newRow("garbage between pictures")
        << "garbage_between.ts" << QString() << QSize(320, 240) << "blue";
    QTest::newRow("no picture") << "tone.wav" << QString() << QSize()
                                << "No video stream in the source";
    QTest::newRow("garbage") << "garbage.ts" << QString() << QSize() << "";
}

// Each picture is converted straight to the size it is shown at, fitted to
// the frame with its aspect kept and centred.
void TestPlayerWidget::playsFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, options);
    QFETCH(QSize, size);
    QFETCH(QString, check);
    QDockWidget dock;
    auto *player = new PlayerWidget(&dock, m_media.file(file), false, options);
    dock.setWidget(player);
    dock.show();
    if (!size.isValid()) {
        QTRY_VERIFY_WITH_TIMEOUT(!player->initError().isEmpty(), 5000);
        QVERIFY(player->initError().startsWith(check));
        QTRY_VERIFY(StreamFixture::loadingText(player).contains(player->initError()));
        return;
    }
    MessageCapture capture;
    QVERIFY(StreamFixture::waitForPicture(player, 20000));
    QCOMPARE(player->videoSize(), size);
    QCOMPARE(player->aspectPercent(), 133);
    QTRY_COMPARE(player->currentFrame().size(), player->videoRect().size());
    const QImage frame = player->currentFrame();
    if (check == QLatin1String("level 40")) {
        // At the stream's size, and scaled to a third, the scaler's other
        // path. The short file ends and reopens meanwhile, with no picture
        // for a moment, so the level is waited for.
        QVERIFY(waitForCentre(player, QColor(40, 40, 40), 3));
        dock.resize(120, 90);
        QTRY_VERIFY(player->currentFrame().width() < 120);
        QVERIFY(waitForCentre(player, QColor(40, 40, 40), 3));
    } else if (check == QLatin1String("blue")) {
        QVERIFY(waitForCentre(player, QColor(0, 0, 255), 60));
        QVERIFY(StreamFixture::playerWarnings(capture).isEmpty());
    } else if (check == QLatin1String("fills")) {
        QVERIFY(!StreamFixture::isBlack(frame.copy(frame.width() / 2, frame.height() / 2,
                                                   frame.width() / 2, frame.height() / 2)));
    } else if (check == QLatin1String("fits")) {
        for (const QSize &shape : {QSize(300, 600), QSize(900, 300)}) {
            dock.resize(shape);
            QTRY_COMPARE(dock.size(), shape);
            const QRect area = player->findChild<QFrame *>(QStringLiteral("video"))->rect();
            const QRect picture = player->videoRect();
            QVERIFY(area.contains(picture));
            QVERIFY(picture.width() == area.width() || picture.height() == area.height());
            QVERIFY(qAbs(picture.width() * 100 - picture.height() * 133) <= 133 + 100);
            QVERIFY(qAbs(picture.center().x() - area.center().x()) <= 1);
            QVERIFY(qAbs(picture.center().y() - area.center().y()) <= 1);
            QTRY_COMPARE(player->currentFrame().size(), picture.size());
        }
    } else if (check == QLatin1String("keys")) {
        // Control and 3, 4 or 5: half, whole and one and a quarter times the
        // stream's size, for the dock or, without one, the player.
        QTest::keyClick(player, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(dock.size(), QSize(320, 240));
        QTest::keyClick(player, Qt::Key_5, Qt::ControlModifier);
        QCOMPARE(dock.size(), QSize(800, 600));
        QKeyEvent other(QEvent::KeyPress, Qt::Key_7, Qt::ControlModifier);
        QApplication::sendEvent(player, &other);
        QVERIFY(!other.isAccepted());
        player->setParent(nullptr);
        player->show();
        QTest::keyClick(player, Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(player->size(), QSize(640, 480));
        delete player;
    }
}

// The operator's tools on a live camera that can be frozen: statistics,
// the overlay over exactly the picture, the digital zoom, and the badge of
// a picture that stays, cleared by the next one.
void TestPlayerWidget::operatorTools()
{
    PeerProcess server;
    QVERIFY(StreamFixture::startOneShotServer(&server));
    PlayerWidget player(nullptr, StreamFixture::oneShotAddress(server.port()));
    QSignalSpy states(&player, &PlayerWidget::streamStateChanged);
    player.resize(420, 330);
    player.show();
    QVERIFY(StreamFixture::waitForPicture(&player));
    QCOMPARE(player.streamState(), PlayerWidget::StreamState::Playing);
    auto *video = player.findChild<QFrame *>(QStringLiteral("video"));
    const QRect picture = player.videoRect();
    QTRY_COMPARE(player.currentFrame().size(), picture.size());

    // The statistics of a stream of 25 pictures a second.
    QTest::keyClick(&player, Qt::Key_I);
    QVERIFY(player.isStatisticsShown());
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(player.statistics().picturesPerSecond() - 25) < 7, 10000);
    QVERIFY(player.statistics().bitsPerSecond() > 10000);
    const QStringList lines = player.statisticsLines();
    QVERIFY2(lines.contains(QStringLiteral("Resolution: 640 × 480"))
                 && lines.contains(QStringLiteral("Codec: h264")),
             qPrintable(lines.join(QLatin1Char('|'))));
    QTest::keyClick(&player, Qt::Key_I);
    QVERIFY(!player.isStatisticsShown());

    // An overlay of four coloured quarters, stretched over the picture (its
    // place is kept in the page's coordinates, so it may pass the frame's
    // last column and row), then zoomed with it about the cursor: all of
    // the part shown lies in the top left quarter.
    const quint32 quarters[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
    player.newOverlayImage(QPixmap::fromImage(
        QImage(reinterpret_cast<const uchar *>(quarters), 2, 2, QImage::Format_RGB32)));
    const QRect inner = picture.adjusted(2, 2, -3, -3) & video->rect();
    QImage shot = video->grab().toImage();
    QCOMPARE(shot.pixelColor(inner.topLeft()), QColor(255, 0, 0));
    QCOMPARE(shot.pixelColor(inner.bottomRight()), QColor(255, 255, 255));
    const QPoint at = picture.topLeft() + QPoint(picture.width() / 5, picture.height() / 5);
    QWheelEvent wheel(at, video->mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(video, &wheel);
    QVERIFY(player.zoom().zoom() > 2.5 && player.zoom().zoom() < 3);
    const QPointF fixed = player.zoom().pictureAt(at, picture);
    QVERIFY(qAbs(fixed.x() - 0.2) < 0.01 && qAbs(fixed.y() - 0.2) < 0.01);
    shot = video->grab().toImage();
    for (const QPoint &p : {inner.topLeft(), inner.bottomRight(), inner.center()})
        QCOMPARE(shot.pixelColor(p), QColor(255, 0, 0));
    // Pictures now come larger, up to the stream's own size, to stay sharp.
    QTRY_VERIFY(player.currentFrame().width() > picture.width());
    QVERIFY(player.currentFrame().width() <= 640);

    // A drag to the left shows more of the right; a double-click, or 0,
    // the whole picture.
    const double left = player.zoom().part().x();
    const QPoint from = picture.center();
    TestSupport::drag(video, from, QPoint(-100, 0));
    QVERIFY(player.zoom().part().x() > left);
    QTest::mouseDClick(video, Qt::LeftButton, {}, from);
    QVERIFY(!player.zoom().isZoomed());
    QTest::keyClick(&player, Qt::Key_Plus);
    QCOMPARE(player.zoom().part().center(), QPointF(0.5, 0.5));
    QTest::keyClick(&player, Qt::Key_0);
    QVERIFY(!player.zoom().isZoomed());
    QTRY_COMPARE(player.currentFrame().size(), picture.size());
    // Without a zoom a press is not the player's: on the map it drags it.
    QMouseEvent press(QEvent::MouseButtonPress, from, video->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QVERIFY(!player.eventFilter(video, &press));
    player.newOverlayImage(QPixmap());

    // A picture that stays is marked after two seconds, with the time it
    // came, until the next one; a warning clears the notice. The camera goes
    // on, on the same connection (the one-shot server takes no other).
    MessageCapture capture;
    server.pause();
    QVERIFY(TestSupport::waitUntil([&] { return !player.staleText().isEmpty(); }, 6000));
    QCOMPARE(player.streamState(), PlayerWidget::StreamState::Stale);
    const QString since = player.staleText().section(QLatin1Char(' '), -1);
    QVERIFY2(player.staleText().startsWith(QStringLiteral("No new picture since "))
                 && QTime::fromString(since, QStringLiteral("HH:mm:ss")).isValid(),
             qPrintable(player.staleText()));
    const int marked = countNear(video->grab().toImage(), QColor(255, 193, 7), 10);
    QVERIFY(QMetaObject::invokeMethod(&player, "printWarning",
                                      Q_ARG(QString, QStringLiteral("Twenty characters!!"))));
    QVERIFY(player.infoText().isEmpty());
    server.resume();
    QTRY_VERIFY_WITH_TIMEOUT(player.warningText().isEmpty(), 5000);
    QVERIFY(player.staleText().isEmpty());
    QVERIFY(countNear(video->grab().toImage(), QColor(255, 193, 7), 10) < marked - 100);
    QVERIFY(StreamFixture::playerWarnings(capture).isEmpty());
    QList<QVariant> seen;
    for (const QList<QVariant> &state : qAsConst(states))
        seen << state.at(0);
    QCOMPARE(seen.mid(seen.size() - 3),
             QVariantList({QVariant::fromValue(PlayerWidget::StreamState::Playing),
                           QVariant::fromValue(PlayerWidget::StreamState::Stale),
                           QVariant::fromValue(PlayerWidget::StreamState::Playing)}));
}

void TestPlayerWidget::statistics_data()
{
    // Steps "event arguments [-> expected]": sample at a time the running
    // totals of bytes, pictures and dropped pictures; picture at a time;
    // the rates ("-" without), the dropped total, the time since the last
    // picture and whether it is stale.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("25 pictures and 1 Mbit/s")
        << QStringList {"sample 0 0 0 0", "sample 1000 125000 25 0", "sample 2000 250000 50 1",
                        "fps -> 25.0",    "kbps -> 1000.0",          "dropped -> 1"};
    QTest::newRow("over the last five seconds") << QStringList {
        "sample 0 0 0 0",      "sample 1000 0 100 0", "sample 2000 0 125 0", "sample 3000 0 150 0",
        "sample 4000 0 175 0", "sample 5000 0 200 0", "sample 6000 0 225 0", "fps -> 25.0",
        "sample 7000 0 250 0", "fps -> 25.0"};
    QTest::newRow("a gap longer than the window gives no rate")
        << QStringList {"sample 0 0 0 0", "sample 5001 1000 10 0", "fps -> -",
                        "kbps -> -",      "sample 5501 2000 20 0", "fps -> 20.0"};
    QTest::newRow("an older sample is ignored, one at the same time replaces")
        << QStringList {"sample 1000 0 0 0",     "sample 2000 1000 10 0", "sample 1500 99999 999 0",
                        "sample 2000 2000 20 0", "fps -> 20.0",           "kbps -> 16.0"};
    QTest::newRow("totals that shrink give no rate")
        << QStringList {"sample 0 5000 50 0", "sample 1000 0 0 0", "fps -> 0.0", "kbps -> 0.0"};
    QStringList ring;
    for (int i = 0; i < 40; ++i)
        ring << QStringLiteral("sample %1 0 %2 0").arg(i * 100).arg(i * 3);
    // The last 32 samples span 3.1 s.
    QTest::newRow("samples beyond the ring") << (ring << "fps -> 30.0");
    QTest::newRow("stale two seconds after the last picture")
        << QStringList {"since 100 -> -1",    "stale 100 -> no",  "picture 1000",
                        "since 2999 -> 1999", "stale 2999 -> no", "stale 3000 -> yes",
                        "picture 3500",       "stale 3600 -> no", "since 3400 -> 0"};
}

void TestPlayerWidget::statistics()
{
    QFETCH(QStringList, steps);
    StreamStatistics statistics;
    const auto rate = [&](double value) {
        return statistics.hasRates() ? QString::number(value, 'f', 1) : QStringLiteral("-");
    };
    runSteps(steps, [&](const QStringList &parts) {
        const auto number = [&](int i) { return parts.at(i).toLongLong(); };
        if (parts.at(0) == QLatin1String("sample"))
            statistics.sample(number(1),
                              {quint64(number(2)), quint64(number(3)), quint64(number(4))});
        if (parts.at(0) == QLatin1String("picture"))
            statistics.pictureShown(number(1));
        if (parts.at(0) == QLatin1String("fps"))
            return rate(statistics.picturesPerSecond());
        if (parts.at(0) == QLatin1String("kbps"))
            return rate(statistics.bitsPerSecond() / 1000);
        if (parts.at(0) == QLatin1String("dropped"))
            return QString::number(statistics.dropped());
        if (parts.at(0) == QLatin1String("since"))
            return QString::number(statistics.sinceLastPicture(number(1)));
        if (parts.at(0) == QLatin1String("stale"))
            return statistics.isStale(number(1)) ? QStringLiteral("yes") : QStringLiteral("no");
        return QString();
    });
}

void TestPlayerWidget::zoomGeometry_data()
{
    // Steps: zoom at a view point by a factor, pan by pixels, reset; part
    // gives the part of the picture shown (fractions, to 3 places), at the
    // picture point under a view point, source the part of a picture of a
    // size in its pixels.
    QTest::addColumn<QRectF>("view");
    QTest::addColumn<QStringList>("steps");
    const QRectF view(0, 0, 400, 300);
    QTest::newRow("the point under the cursor stays")
        << view
        << QStringList {"zoom 100 75 2 -> 0.125 0.125 0.5 0.5", "at 100 75 -> 0.25 0.25",
                        "zoom 100 75 2 -> 0.188 0.188 0.25 0.25", "at 100 75 -> 0.25 0.25"};
    QTest::newRow("at most eight times")
        << view << QStringList {"zoom 200 150 4", "zoom 200 150 4 -> 0.438 0.438 0.125 0.125"};
    QTest::newRow("zooming out ends at the whole picture")
        << view << QStringList {"zoom 0 0 3", "zoom 400 300 0.1 -> 0 0 1 1"};
    QTest::newRow("never beyond the picture")
        << view
        << QStringList {"zoom 0 0 2 -> 0 0 0.5 0.5",
                        "pan 100 50 -> 0 0 0.5 0.5",
                        "pan -200 -150 -> 0.25 0.25 0.5 0.5",
                        "pan -1000 -1000 -> 0.5 0.5 0.5 0.5",
                        "zoom 400 300 2 -> 0.75 0.75 0.25 0.25",
                        "reset -> 0 0 1 1"};
    QTest::newRow("a view elsewhere in its frame")
        << QRectF(10, 20, 400, 300)
        << QStringList {"zoom 110 95 2 -> 0.125 0.125 0.5 0.5", "source 640 480 -> 80 60 320 240",
                        "zoom -500 -500 2 -> 0.125 0.125 0.25 0.25"};
    QTest::newRow("no panning of the whole picture")
        << view << QStringList {"pan 50 50 -> 0 0 1 1", "source 640 480 -> 0 0 640 480"};
    QTest::newRow("nonsense changes nothing")
        << view
        << QStringList {"zoom nan 150 2 -> 0 0 1 1",
                        "zoom 200 150 2",
                        "zoom 200 150 nan -> 0.25 0.25 0.5 0.5",
                        "zoom 200 150 0 -> 0.25 0.25 0.5 0.5",
                        "zoom 200 150 -2 -> 0.25 0.25 0.5 0.5",
                        "pan nan 0 -> 0.25 0.25 0.5 0.5"};
    QTest::newRow("no width") << QRectF(0, 0, 0, 300) << QStringList {"zoom 0 0 2 -> 0 0 1 1"};
}

void TestPlayerWidget::zoomGeometry()
{
    QFETCH(QRectF, view);
    QFETCH(QStringList, steps);
    ZoomGeometry zoom;
    const auto text = [](const QList<double> &values) {
        QStringList out;
        for (const double value : values)
            out << QString::number(qRound(value * 1000) / 1000.0);
        return out.join(QLatin1Char(' '));
    };
    runSteps(steps, [&](const QStringList &parts) {
        const auto number = [&](int i) {
            return parts.at(i) == QLatin1String("nan") ? qQNaN() : parts.at(i).toDouble();
        };
        const QPointF point = parts.size() > 2 ? QPointF(number(1), number(2)) : QPointF();
        if (parts.at(0) == QLatin1String("zoom"))
            zoom.zoomAt(point, view, number(3));
        if (parts.at(0) == QLatin1String("pan"))
            zoom.panBy(point, view);
        if (parts.at(0) == QLatin1String("reset"))
            zoom.reset();
        if (parts.at(0) == QLatin1String("at"))
            return text({zoom.pictureAt(point, view).x(), zoom.pictureAt(point, view).y()});
        const QRectF r = parts.at(0) == QLatin1String("source")
                             ? zoom.sourceRect(QSizeF(point.x(), point.y()))
                             : zoom.part();
        return text({r.x(), r.y(), r.width(), r.height()});
    });
    QCOMPARE(zoom.isZoomed(), zoom.zoom() > 1.0);
}

void TestPlayerWidget::stillNames_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << QStringLiteral("Central Avenue") << "Central Avenue";
    QTest::newRow("path") << QStringLiteral("../../etc/cron.d/x") << "_.._etc_cron.d_x";
    QTest::newRow("windows path and patterns")
        << QStringLiteral("C:\\cams\\a*b?<c>|\"") << "C__cams_a_b__c___";
    QTest::newRow("controls and direction override")
        << QStringLiteral("Gate\n2\t\u202Egpj.exe\u200B") << "Gate 2 gpj.exe";
    QTest::newRow("hidden or an option") << QStringLiteral("..-.hidden") << "hidden";
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x") << "x";
    QTest::newRow("nothing left") << QStringLiteral("\n\u202E\x01 . ") << "camera";
    QTest::newRow("long") << QString(300, QLatin1Char('a')) << QString(120, QLatin1Char('a'));
    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUcs4(U"\U0001F4F7");
    QTest::newRow("long, four bytes a character") << emoji << emoji.left(60);
}

// Camera names are hostile: a still's name stays in its folder, visible and
// within what file systems take.
void TestPlayerWidget::stillNames()
{
    QFETCH(QString, camera);
    QFETCH(QString, safe);
    QCOMPARE(StillWriter::safeName(camera), safe);
    const QDateTime time(QDate(2024, 5, 1), QTime(14, 3, 7));
    const QString name = StillWriter::fileName(camera, time, 1);
    QCOMPARE(name, safe + QStringLiteral("_2024-05-01_14-03-07.png"));
    QCOMPARE(StillWriter::fileName(camera, time, 3),
             safe + QStringLiteral("_2024-05-01_14-03-07-3.png"));
    QVERIFY(name.toUtf8().size() <= 255 - 4);
    QCOMPARE(QFileInfo(QDir(QStringLiteral("/tmp")).filePath(name)).absolutePath(),
             QStringLiteral("/tmp"));
}

void TestPlayerWidget::savesStills_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("outcome"); // the start of the file's name, or of the notice
    const QString mjpeg = QStringLiteral("-c:v mjpeg -q:v 2 -pix_fmt yuvj444p -f mpjpeg");
    QTest::newRow("full-range 4:4:4, key")
        << mjpeg << QStringLiteral("Central Avenue") << "Central Avenue_2";
    QTest::newRow("limited-range 4:2:0, menu, hostile name")
        << "-c:v libx264 -preset ultrafast -tune zerolatency -pix_fmt yuv420p -g 25 -f mpegts"
        << "../../etc/cron.d/x\n"
        << "_.._etc_cron.d_x_2";
    QTest::newRow("missing folder") << mjpeg << "Cam"
                                    << "Still not saved: the folder for stills does not exist";
}

// A still is the picture shown at the stream's own size, however small it
// is shown; it goes where the host says, or the player says why not.
void TestPlayerWidget::savesStills()
{
    QFETCH(QString, encoding);
    QFETCH(QString, camera);
    QFETCH(QString, outcome);
    const bool saves = !outcome.startsWith(QLatin1String("Still not saved"));
    QTemporaryDir dir;
    const QImage source = stillSource();
    const QString sourceFile = dir.filePath(QStringLiteral("source.png"));
    QVERIFY(source.save(sourceFile));
    const QString stills = dir.filePath(QStringLiteral("stills"));
    QVERIFY(QDir().mkpath(stills));
    QCOMPARE(StillWriter::checkFolder(sourceFile), StillWriter::Outcome::NoFolder);

    // A camera sending that picture over and over.
    PeerProcess server;
    QVERIFY(server.startOnFreePort(QStringLiteral("ffmpeg"), [&](quint16 port) {
        return QString("-v error -re -loop 1 -framerate 25 -i " + sourceFile + ' ' + encoding
                       + " -listen 1 " + StreamFixture::oneShotAddress(port))
            .split(QLatin1Char(' '));
    }));
    QDockWidget dock;
    auto *player = new PlayerWidget(&dock, StreamFixture::oneShotAddress(server.port()));
    dock.setWidget(player);
    dock.resize(330, 260);
    dock.show();
    dock.setWindowTitle(camera);
    QVERIFY(StreamFixture::waitForPicture(player));
    QTRY_VERIFY(player->currentFrame().width() < 640);
    QCOMPARE(player->stillFolder(), StillWriter::defaultFolder());
    player->setStillFolder(saves ? stills : dir.filePath(QStringLiteral("none")));

    MessageCapture capture;
    QSignalSpy saved(player, &PlayerWidget::stillSaved);
    if (QByteArray(QTest::currentDataTag()).contains("menu")) {
        QCOMPARE(player->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(player->actions().at(0)->text().startsWith(QStringLiteral("Save still\t")));
        player->actions().at(0)->trigger();
    } else {
        QTest::keyClick(player, Qt::Key_S);
    }
    QVERIFY(TestSupport::waitUntil([&] { return !player->stillNotice().isEmpty(); }, 10000));
    const QString file = saved.isEmpty() ? QString() : saved.at(0).at(0).toString();
    QCOMPARE(saved.count(), int(saves));
    QVERIFY2(player->stillNotice().startsWith(saves ? "Still saved to " + file : outcome),
             qPrintable(player->stillNotice()));
    QVERIFY(capture.contains(player->stillNotice()));
    QCOMPARE(QDir(stills).entryList(QDir::Files),
             saves ? QStringList(QFileInfo(file).fileName()) : QStringList());
    if (!saves)
        return;
    QVERIFY2(QFileInfo(file).fileName().startsWith(outcome), qPrintable(file));
    QImageReader reader(file);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage still = reader.read();
    QCOMPARE(still.size(), QSize(640, 480));
    // Each quarter and the grey ramp, away from the edges that coding blurs.
    QStringList off;
    for (int y = 20; y < 480; y += 40) {
        for (int x = 20; x < 640; x += 40) {
            if (!countNear(still.copy(x, y, 1, 1), source.pixelColor(x, y), 12))
                off << QStringLiteral("%1,%2").arg(x).arg(y);
        }
    }
    QVERIFY2(off.isEmpty(), qPrintable(off.join(' ')));

    // A second still of the same second gets a name of its own.
    QTest::keyClick(player, Qt::Key_S);
    QVERIFY(TestSupport::waitUntil([&] { return saved.count() == 2; }, 10000));
    QVERIFY(saved.at(1).at(0).toString() != file);
}

// The relay between one client and the camera: bytes pass intact both
// ways, a second client replaces the first, and a camera that refuses
// ends its client while the relay keeps serving.
void TestPlayerWidget::relayPassesBytes()
{
    const QByteArray up = StreamFixture::randomBytes(2 << 20, 2);
    const QByteArray down = StreamFixture::randomBytes(1 << 20, 1);
    auto refusing = TestSupport::refusingPort();
    QTcpServer camera;
    QVERIFY(camera.listen(QHostAddress::LocalHost));
    ProxySocket relay(QStringLiteral("127.0.0.1"), camera.serverPort(), nullptr);
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, relay.serverPort());
    QTcpSocket *firstCamSide = nextConnection(&camera);
    QVERIFY(firstCamSide);

    for (const bool cameraHangsUp : {true, false}) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, relay.serverPort());
        QTcpSocket *camSide = nextConnection(&camera);
        QVERIFY(camSide);
        QVERIFY(waitUnconnected(&first) && waitUnconnected(firstCamSide));
        client.write(up);
        camSide->write(down);
        QVERIFY(receive(camSide, up.size()) == up);
        QVERIFY(receive(&client, down.size()) == down);

        // A side that hangs up right after sending ends the other side, but
        // only once its last bytes have arrived there.
        QTcpSocket *sender = cameraHangsUp ? camSide : &client;
        QTcpSocket *receiver = cameraHangsUp ? &client : camSide;
        sender->write(down);
        sender->disconnectFromHost();
        QVERIFY(receive(receiver, down.size()) == down);
        QVERIFY(waitUnconnected(receiver));
    }

    const quint16 port = refusing->localPort();
    ProxySocket toNobody(QStringLiteral("127.0.0.1"), port, nullptr);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, toNobody.serverPort());
    QVERIFY(client.waitForConnected(WaitMs));
    QVERIFY(waitUnconnected(&client));
    refusing.reset();
    QTcpServer later;
    QVERIFY(later.listen(QHostAddress::LocalHost, port));
    client.connectToHost(QHostAddress::LocalHost, toNobody.serverPort());
    QVERIFY(nextConnection(&later));
}

void TestPlayerWidget::playerGoesThroughTheRelay_data()
{
    // Where the relay forwards to; "camera" is the one-shot camera of the
    // case, which must play through the relay alone.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("camera");
    const QString path = QStringLiteral("://admin:pw@127.0.0.1/stream/1?channel=2");
    QTest::newRow("rtsp") << "rtsp" + path << "127.0.0.1:554";
    QTest::newRow("rtsps") << "rtsps" + path << "127.0.0.1:322";
    QTest::newRow("http") << "http" + path << "127.0.0.1:80";
    QTest::newRow("https") << "https" + path << "127.0.0.1:443";
    QTest::newRow("other") << "tcp" + path << "127.0.0.1:80";
    QTest::newRow("maker's view") << QStringLiteral("beward://admin:pw@192.168.10.7:8080/")
                                  << "192.168.10.7:8080";
    // User information and query survive the rewriting.
    QTest::newRow("plays") << QStringLiteral("http://viewer:s%40cret@127.0.0.1:%1/live?ch=1")
                           << "camera";
    QTest::newRow("local file, not relayed") << ""
                                             << "";
}

// Stream clients cannot be told to bypass the application's proxy: a
// player reaches its camera through a relay on loopback, and the proxy, a
// listener that would notice being used, sees nothing.
void TestPlayerWidget::playerGoesThroughTheRelay()
{
    QFETCH(QString, address);
    QFETCH(QString, camera);
    PeerProcess server;
    const bool plays = camera == QLatin1String("camera") || camera.isEmpty();
    if (camera == QLatin1String("camera")) {
        QVERIFY(StreamFixture::startOneShotServer(&server));
        address = address.arg(server.port());
        camera = QStringLiteral("127.0.0.1:%1").arg(server.port());
    }
    QTcpServer proxy;
    QVERIFY(proxy.listen(QHostAddress::LocalHost));
    const ApplicationProxyScope scope(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    if (address.isEmpty())
        address = m_media.file(QStringLiteral("h264.mp4"));
    PlayerWidget player(nullptr, address);
    auto *relay = player.findChild<ProxySocket *>();
    QCOMPARE(relay != nullptr, !camera.isEmpty());
    if (relay) {
        QVERIFY(relay->isListening());
        QCOMPARE(QStringLiteral("%1:%2").arg(relay->remoteHost()).arg(relay->remotePort()), camera);
        QUrl relayed(address);
        relayed.setHost(QStringLiteral("127.0.0.1"));
        relayed.setPort(relay->serverPort());
        QCOMPARE(player.camAddress(), relayed.toString());
        QCOMPARE(player.windowTitle(), "Camera " + relayed.toString(QUrl::RemoveUserInfo));
    } else {
        QCOMPARE(player.camAddress(), address);
    }
    if (plays)
        QVERIFY(StreamFixture::waitForPicture(&player));
    QVERIFY(!proxy.hasPendingConnections());
}

// Without the maker's control (every platform but Windows) the player
// says so on the maker's page, and makes no relay without a proxy.
void TestPlayerWidget::makersViewWithoutControl()
{
    PlayerWidget player(nullptr, QStringLiteral("beward://admin:pw@127.0.0.1:8080"));
    auto *page = player.findChild<QWidget *>(QStringLiteral("bewardPage"));
    QCOMPARE(player.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget(),
             page);
    QVERIFY(!player.axWidget() && !player.findChild<ProxySocket *>());
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), QStringLiteral("Beward ActiveX component not found"));
}

// A first opening floats at the cursor at 640 x 480, also when a name
// differing only in case has a record; a floating dock comes back exactly
// where it was left, a docked one in its area and tab group.
void TestPlayerWidget::dockComesBack()
{
    QMainWindow main;
    main.setCentralWidget(new QWidget);
    main.setGeometry(50, 50, 1200, 800);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QMainWindow *window = &main;
    PersistentDockWidget *upper = openDock(window, QStringLiteral("rtsp://Cam/"));
    const QRect left(217, 133, 503, 297);
    upper->setGeometry(left);
    QVERIFY(closeAndWait(upper));

    QCursor::setPos(321, 123);
    PersistentDockWidget *dock = openDock(window, QStringLiteral("rtsp://cam/"));
    QVERIFY(dock->isFloating() && dock->isVisible());
    QCOMPARE(QRect(dock->pos(), dock->size()), QRect(321, 123, 640, 480));
    dock = openDock(window, QStringLiteral("rtsp://Cam/"));
    QVERIFY(dock->isFloating());
    QCOMPARE(dock->geometry(), left);

    // Docked, it comes back in its area and tab group.
    auto partner = [window](const QString &name) {
        auto *dock = new QDockWidget(window);
        dock->setObjectName(name);
        window->addDockWidget(Qt::BottomDockWidgetArea, dock);
        return dock;
    };
    QDockWidget *first = partner(QStringLiteral("first"));
    QDockWidget *second = partner(QStringLiteral("second"));
    window->tabifyDockWidget(first, second);

    const QString name = QStringLiteral("http://tabbed/");
    dock = openDock(window, name);
    window->addDockWidget(Qt::BottomDockWidgetArea, dock);
    window->tabifyDockWidget(first, dock);
    dock->setFloating(false);
    QTRY_COMPARE(window->tabifiedDockWidgets(dock).size(), 2);
    QVERIFY(closeAndWait(dock));

    dock = openDock(window, name);
    QVERIFY(!dock->isFloating());
    QCOMPARE(window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    QTRY_VERIFY(window->tabifiedDockWidgets(dock).contains(first));
    QVERIFY(closeAndWait(dock));

    // The first remembered partner is gone: the next one that exists is used.
    delete first;
    dock = openDock(window, name);
    QTRY_COMPARE(window->tabifiedDockWidgets(dock), QList<QDockWidget *> {second});
    QVERIFY(closeAndWait(dock));

    // No partner left: docked in the area alone.
    delete second;
    dock = openDock(window, name);
    QVERIFY(!dock->isFloating());
    QCOMPARE(window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    QTest::qWait(50);
    QVERIFY(window->tabifiedDockWidgets(dock).isEmpty());
}

void TestPlayerWidget::dragOnTheMap_data()
{
    QTest::addColumn<bool>("childControls");
    QTest::newRow("the whole player drags") << false;
    QTest::newRow("controls take their presses") << true;
}

// Held at its anchor. Without child controls even the slider drags the item; with them the
// slider takes its drag and only the picture area drags the item. A drag
// moves the anchor and pins the item.
void TestPlayerWidget::dragOnTheMap()
{
    QFETCH(bool, childControls);
    // The map view shows the scene at twice its size, as a zoomed map
    // would, while the proxy ignores that transformation.
    QObject owner;
    QGraphicsScene scene(0, 0, 400, 300);
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.scale(2, 2);
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    SceneCamProxyWidget *proxy = placePlayer(&owner, &scene, childControls);
    const auto viewPoint = [&](const QWidget *child) {
        return view.mapFromScene(proxy->pos()) + child->geometry().center();
    };
    // Embedding moved the item to the widget's own position; the anchor
    // wins. A position that never equals the anchor neither becomes one
    // nor keeps the item moving back for ever.
    QCOMPARE(proxy->pos(), QPointF(50, 40));
    proxy->widget()->resize(320, 240);
    proxy->setPos(10, 10);
    QCOMPARE(proxy->pos(), QPointF(50, 40));
    proxy->setAnchorPos(QPointF(qQNaN(), 40));
    proxy->setPos(qQNaN(), qInf());
    QCOMPARE(proxy->pos(), QPointF(50, 40));
    QCOMPARE(proxy->anchorPos(), QPointF(50, 40));
    proxy->widget()->resize(200, 150);
    auto *slider = proxy->widget()->findChild<QSlider *>();
    QSignalSpy pressed(slider, &QSlider::sliderPressed);
    QSignalSpy released(slider, &QSlider::sliderReleased);

    TestSupport::drag(view.viewport(), viewPoint(slider), QPoint(40, 20));
    QCOMPARE(pressed.count(), int(childControls));
    QCOMPARE(released.count(), int(childControls));
    QCOMPARE(slider->value() > 50, childControls);
    QCOMPARE(proxy->pos(), childControls ? QPointF(50, 40) : QPointF(70, 50));

    auto *frame = proxy->widget()->findChild<QFrame *>(QStringLiteral("frame"));
    TestSupport::drag(view.viewport(), viewPoint(frame), QPoint(-20, 30));
    const QPointF moved = childControls ? QPointF(40, 55) : QPointF(60, 65);
    QCOMPARE(proxy->pos(), moved);
    QVERIFY(proxy->isPinned() && proxy->isSelected());
    proxy->widget()->resize(100, 80);
    QCOMPARE(proxy->pos(), moved);

    // Without an explicit anchor the first placement becomes the anchor.
    auto *plain = new SceneCamProxyWidget(&owner, false);
    plain->setWidget(new QWidget);
    plain->setPos(70, 80);
    plain->widget()->resize(64, 48);
    plain->setPos(0, 1);
    QCOMPARE(plain->pos(), QPointF(70, 80));
}

QTEST_MAIN(TestPlayerWidget)
#include "tst_playerwidget.moc"
