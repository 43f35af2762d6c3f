#include "overlays/axistrafficstreamoverlay.h"
#include "player/playerwidget.h"
#include "player/streamaddress.h"
#include "player/streampool.h"
#include "player/streamsession.h"

#include "../overlays/simulatorpeer.h"
#include "livesystem.h"
#include "messagecapture.h"
#include "osmview.h"
#include "peerprocess.h"
#include "streamfixture.h"
#include "testsupport.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <memory>

#include <sys/stat.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The pools' waits in this test: the opening's deadline, the watchdog and
// the grace period of a blocked read.
constexpr int OpenDeadlineMs = 2000;
constexpr int NoPacketMs = 1500;
constexpr int GraceMs = 500;
// A shorter probe: the opening takes half the time.
const QString Caching = QStringLiteral("--network-caching=300");

PlayerWidget *playerOf(QWidget *host)
{
    if (auto *dock = qobject_cast<QDockWidget *>(host))
        return qobject_cast<PlayerWidget *>(dock->widget());
    return qobject_cast<PlayerWidget *>(host);
}

} // namespace

// Live players against real cameras: RTSP over either transport and HTTP,
// cameras that go and come back, hang or never answer, what a player may
// open, and every way a player can go while its stream plays, opens or
// hangs. The pools' waits are shortened; what they bound stays the same.
class TestPlayerStreams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Sessions end on their own after their players; none runs into the next case.
    void cleanup()
    {
        QVERIFY(TestSupport::waitUntil([] { return StreamSession::runningTasks() == 0; }, 5000));
    }

    void comesBack();
    void silentCamerasAreCutShort();
    void addressCheck_data();
    void addressCheck();
    void playerWaitsForAFreeSlot();
    void playerGoes_data();
    void playerGoes();

private:
    QString rtspAddress(quint16 port) const
    {
        return QStringLiteral("rtsp://127.0.0.1:%1/test").arg(port);
    }

    QTemporaryDir m_dir;
    StreamFixture m_media;
    SimulatorPeer m_detector;
    PeerProcess m_camera; // shared by the cases that do not end it
};

void TestPlayerStreams::initTestCase()
{
    av_log_set_level(AV_LOG_QUIET);
    const auto at = [this](const char *name) { return m_dir.filePath(QLatin1String(name)); };
    QVERIFY(TestSupport::writeFile(at("clip.ts"), "not a stream"));
    QCOMPARE(mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);
    QVERIFY(QFile::link(at("fifo"), at("tofifo")) && QFile::link(at("clip.ts"), at("toclip")));
    QVERIFY(m_detector.start(QStringLiteral("trafficstream")));
    QVERIFY(m_media.makeFiles({QStringLiteral("h264.mp4")}));
    QVERIFY(StreamFixture::startRtspServer(&m_camera));
    StreamPool::standalone()->setTimings({OpenDeadlineMs, NoPacketMs, GraceMs});
}

// Cameras killed (no goodbye) that come back on the same port: each player
// shows why it waits, and the picture returns without the operator. Side by
// side, so that the waits overlap; over UDP only the watchdog notices.
void TestPlayerStreams::comesBack()
{
    struct Camera
    {
        QString transport; // what an RTSP camera saw set up; none over HTTP
        std::unique_ptr<PeerProcess> peer;
        std::unique_ptr<PlayerWidget> player;
        bool start(quint16 port = 0)
        {
            peer = std::make_unique<PeerProcess>();
            return transport.isEmpty()
                       ? StreamFixture::startOneShotServer(peer.get(), "http", "640x480", port)
                       : StreamFixture::startRtspServer(peer.get(), port);
        }
    };
    Camera cameras[] = {{QString(), {}, {}},
                        {"transport RTP/AVP/TCP;unicast", {}, {}},
                        {"transport RTP/AVP/UDP;unicast;client_port", {}, {}}};
    MessageCapture capture;
    for (Camera &camera : cameras) {
        QVERIFY(camera.start());
        const quint16 port = camera.peer->port();
        camera.player = std::make_unique<PlayerWidget>(
            nullptr,
            camera.transport.isEmpty() ? StreamFixture::oneShotAddress(port) : rtspAddress(port),
            camera.transport.contains(QLatin1String("TCP")), Caching);
        QVERIFY(StreamFixture::waitForPicture(camera.player.get()));
        QCOMPARE(camera.player->videoSize(), QSize(640, 480));
        // Without the flag the library's own default (UDP first), with it TCP alone.
        const QStringList setups = camera.peer->lines(QStringLiteral("transport "));
        QCOMPARE(setups.isEmpty(), camera.transport.isEmpty());
        for (const QString &setup : setups)
            QVERIFY2(setup.startsWith(camera.transport), qPrintable(setup));
    }
    for (Camera &camera : cameras) {
        camera.peer->process().kill();
        QVERIFY(camera.peer->process().waitForFinished(3000));
    }
    for (Camera &camera : cameras) {
        PlayerWidget *player = camera.player.get();
        QVERIFY(TestSupport::waitUntil(
            [&] { return StreamFixture::loadingText(player).contains("\nReconnecting in "); },
            NoPacketMs + 5000));
        QVERIFY(StreamFixture::loadingText(player).startsWith("Error ffmpeg initialization: "));
        QVERIFY(player->currentFrame().isNull());
        QVERIFY(camera.start(camera.peer->port()));
    }
    QCOMPARE(StreamFixture::playerWarnings(capture).count(QStringLiteral("Restarting player")), 3);
    for (Camera &camera : cameras)
        QVERIFY(StreamFixture::waitForPicture(camera.player.get(), 20000));
}

// Side by side, so that the test waits once: a camera that takes the
// connection and never answers holds its player (and a stream slot) until
// the opening's deadline, then waits to be tried again; a camera that stops sending
// is cut short by the watchdog, its last picture staying, and reopened (a
// camera that comes back: comesBack()).
void TestPlayerStreams::silentCamerasAreCutShort()
{
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
    MessageCapture capture;
    PlayerWidget frozen(nullptr, rtspAddress(m_camera.port()), true, Caching);
    QVERIFY(StreamFixture::waitForPicture(&frozen));
    PlayerWidget opening(nullptr, StreamFixture::oneShotAddress(mute.serverPort()), false, Caching);
    QVERIFY(mute.waitForNewConnection(5000));
    const std::unique_ptr<QTcpSocket> first(mute.nextPendingConnection());
    m_camera.pause();
    QElapsedTimer silence;
    silence.start();

    QVERIFY(TestSupport::waitUntil(
        [&] { return StreamFixture::currentPage(&opening) == 1 && !opening.initError().isEmpty(); },
        OpenDeadlineMs + 4000));
    QVERIFY2(silence.elapsed() >= OpenDeadlineMs - 1000,
             qPrintable(QString::number(silence.elapsed())));
    QCOMPARE(StreamFixture::loadingText(&opening),
             QStringLiteral("Error ffmpeg initialization: no answer from the camera\n"
                            "Reconnecting in 1 s"));
    QTRY_VERIFY_WITH_TIMEOUT(capture.contains(QStringLiteral("Restarting player")), 4000);
    QVERIFY2(silence.elapsed() >= NoPacketMs, qPrintable(QString::number(silence.elapsed())));
    QCOMPARE(
        StreamFixture::playerWarnings(capture),
        QStringList({QStringLiteral("No frame in 10 sec"), QStringLiteral("Error reading frame"),
                     QStringLiteral("Restarting player")}));
    QCOMPARE(StreamFixture::currentPage(&frozen), 0);
    QVERIFY(!frozen.warningText().isEmpty());
    m_camera.resume();
}

void TestPlayerStreams::addressCheck_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");

    const int network = StreamAddress::Network;
    const int file = StreamAddress::LocalFile;
    const int refused = StreamAddress::Refused;
    const QString clip = m_dir.filePath(QStringLiteral("clip.ts"));
    const QString scheme = QStringLiteral("scheme");
    const QString listening = QStringLiteral("listening");
    const QString notFile = QStringLiteral("not a regular file");

    QTest::newRow("rtsp") << "rtsp://admin:s@cret@10.0.0.5/live?ch=1" << network << QString();
    QTest::newRow("rtsps upper case") << "RTSPS://cam.example/x" << network << QString();
    QTest::newRow("http") << "http://cam.example/video.mjpg" << network << QString();
    QTest::newRow("tls") << "tls://cam.example:443" << network << QString();
    QTest::newRow("tcp client") << "tcp://127.0.0.1:5000?timeout=5" << network << QString();
    QTest::newRow("udp group") << "udp://239.1.1.1:1234" << network << QString();
    QTest::newRow("tcp listen") << "tcp://0.0.0.0:5000?listen=1" << refused << listening;
    QTest::newRow("listen encoded") << "tls://127.0.0.1:5000?%6Cisten=1" << refused << listening;
    QTest::newRow("udp anywhere") << "udp://0.0.0.0:1234" << refused << listening;
    QTest::newRow("udp no host") << "udp://@:1234" << refused << "host";
    QTest::newRow("no host") << "http:///x" << refused << "host";
    QTest::newRow("path") << clip << file << QString();
    QTest::newRow("file scheme") << "file:" + clip << file << QString();
    QTest::newRow("link to a file")
        << m_dir.filePath(QStringLiteral("toclip")) << file << QString();
    QTest::newRow("fifo") << m_dir.filePath(QStringLiteral("fifo")) << refused << notFile;
    QTest::newRow("link to a fifo")
        << m_dir.filePath(QStringLiteral("tofifo")) << refused << notFile;
    QTest::newRow("device") << "/dev/zero" << refused << notFile;
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("none.ts")) << refused << notFile;
    QTest::newRow("pipe") << "pipe:0" << refused << scheme;
    QTest::newRow("concat") << "concat:" + clip + "|" + clip << refused << scheme;
    QTest::newRow("data") << "data:video/mp2t;base64,R0lG" << refused << scheme;
    QTest::newRow("nested") << "crypto+http://cam.example/x" << refused << scheme;
    QTest::newRow("rtmp") << "rtmp://admin:secret@cam.example/live" << refused << scheme;
    QTest::newRow("empty") << "" << refused << "no camera address";
    QTest::newRow("line break") << "http://cam.example/x\r\nHost: y" << refused << "control";
}

// Only the protocols cameras use, as clients, and plain regular files;
// nested opens are held to the same protocols. A reason never repeats
// the address.
void TestPlayerStreams::addressCheck()
{
    QFETCH(QString, address);
    QFETCH(int, kind);
    QFETCH(QString, reason);

    const StreamAddress checked = StreamAddress::check(address);
    QCOMPARE(int(checked.kind()), kind);
    QVERIFY2(checked.reason().contains(reason), qPrintable(checked.reason()));
    QCOMPARE(checked.reason().isEmpty(), checked.isAllowed());
    QVERIFY(!checked.reason().contains(QStringLiteral("secret")));
    const QList<QByteArray> whitelist = checked.protocolWhitelist().split(',');
    if (kind == StreamAddress::LocalFile)
        QCOMPARE(whitelist, QList<QByteArray>({"file"}));
    if (kind == StreamAddress::Network) {
        QVERIFY(!whitelist.contains("file") && whitelist.contains("rtsp"));
        QVERIFY(checked.openName().startsWith(address.section(':', 0, 0).toLower().toLatin1()));
    }
    if (checked.isAllowed())
        return;
    // A player ends on its error page at once, for good: retrying cannot
    // make the address allowed. Opening a FIFO would block outside the
    // library's interrupt.
    PlayerWidget player(nullptr, address);
    QTRY_COMPARE_WITH_TIMEOUT(StreamFixture::loadingText(&player),
                              "Error ffmpeg initialization: " + checked.reason(), 5000);
    QVERIFY(!player.session()->isRetryPending());
}

// Streams beyond the pool's count wait, say so, and start as a slot frees;
// the host's own pool is never used.
void TestPlayerStreams::playerWaitsForAFreeSlot()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    StreamPool pool;
    QCOMPARE(pool.setMaxStreams(1), 1);

    auto holder = std::make_unique<PlayerWidget>(
        nullptr, StreamFixture::oneShotAddress(silent.serverPort()), false, QString(), &pool);
    QVERIFY(silent.waitForNewConnection(5000));
    PlayerWidget waiting(nullptr, m_media.file(QStringLiteral("h264.mp4")), false, QString(),
                         &pool);
    waiting.show();
    QCOMPARE(StreamFixture::loadingText(&waiting),
             QStringLiteral("Waiting for a free stream slot (1 playing)"));
    QCOMPARE(pool.waiting(), 1);
    QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);

    holder.reset();
    QVERIFY(StreamFixture::waitForPicture(&waiting));
    QCOMPARE(pool.playing(), 1);
    QCOMPARE(pool.waiting(), 0);
}

void TestPlayerStreams::playerGoes_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("stream");
    QTest::addColumn<bool>("detector");
    // Each way once, against a stream playing or still opening, with or
    // without a detector connection: the paths differ by the way, not by
    // what the stream does.
    const auto row = [](const char *name, const char *way, const char *stream, bool detector) {
        QTest::newRow(name) << QString(way) << QString(stream) << detector;
    };
    row("close(), playing, detector", "close", "playing", true);
    row("deleteLater(), opening", "deleteLater", "opening", false);
    row("delete dock, playing", "delete dock", "playing", false);
    row("delete main window, opening, detector", "delete window", "opening", true);
    row("delete bare player's parent, playing, detector", "delete parent", "playing", true);
    row("deleteAttachedCams, opening", "deleteAttachedCams", "opening", false);
    row("plug-in destruction, playing, detector", "plug-in", "playing", true);
    row("plug-in destruction, top level, opening", "plug-in, top level", "opening", false);
    // A read blocked by a camera that stopped sending has its grace period,
    // then is cut short; one that fails meanwhile (the camera went) is the
    // stream's end, not a reason to open it again.
    row("delete dock, frozen", "delete dock", "frozen", false);
    row("plug-in destruction, frozen", "plug-in", "frozen", true);
    row("delete dock, camera goes", "delete dock", "goes", false);
    // A camera that refused: the player waits to try again.
    row("close(), waiting to reconnect", "close", "waiting", true);
}

// Nothing crashes, nothing waits on the GUI thread for a stream, and
// everything the player had open (its stream, its detector connection)
// closes; the plug-in stops its players before the media library goes.
void TestPlayerStreams::playerGoes()
{
    QFETCH(QString, way);
    QFETCH(QString, stream);
    QFETCH(bool, detector);
    const bool byPlugin = way.startsWith(QLatin1String("plug-in"));

    LiveSystem system;
    QVERIFY(system.show());
    StreamPool::Timings timings;
    timings.stopGraceMs = GraceMs;
    system.plugin->findChild<StreamPool *>()->setTimings(timings);
    QVERIFY(TestSupport::writeFile(system.listFile(), "<VarkaNetwork><VlcOptions>"
                                                          + Caching.toLatin1()
                                                          + "</VlcOptions></VarkaNetwork>"));
    QVERIFY(system.plugin->loadVlcCamList(system.listFile()));

    PeerProcess oneShot;
    QTcpServer silent;
    quint16 port = m_camera.port();
    QString address = rtspAddress(port);
    if (stream == QLatin1String("opening")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        port = silent.serverPort();
    } else if (stream == QLatin1String("goes")) {
        QVERIFY(StreamFixture::startOneShotServer(&oneShot, QStringLiteral("http"), "320x240"));
        port = oneShot.port();
    }
    const auto refusing = TestSupport::refusingPort();
    if (stream == QLatin1String("waiting"))
        port = refusing->localPort();
    if (port != m_camera.port())
        address = StreamFixture::oneShotAddress(port);

    // Players on the map, top-level or in a bare parent, else in a dock.
    const bool onMap =
        way == QLatin1String("deleteAttachedCams") || way == QLatin1String("plug-in");
    QPointer<QWidget> parent(way == QLatin1String("delete parent") ? new QWidget : nullptr);
    if (parent)
        parent->show();
    QWidget *host = system.plugin->createCamWidget(parent              ? parent.data()
                                                   : onMap || byPlugin ? nullptr
                                                                       : system.window.get(),
                                                   address);
    if (onMap) {
        const QPointF centre = system.window->mapView()->mapToScene(QPoint(300, 200));
        QVERIFY(system.plugin->placeOnScene(host, false, centre));
    } else if (byPlugin) {
        host->show();
    }
    QPointer<PlayerWidget> player = playerOf(host);
    QVERIFY(player);

    if (detector) {
        const int connected = m_detector.lines(QStringLiteral("connected ")).size();
        auto *client = new AxisTrafficStreamOverlay(host, m_detector.url());
        connect(client, &DetectorOverlay::newImage, player, &PlayerWidget::newOverlayImage);
        client->start();
        QVERIFY(TestSupport::waitUntil(
            [&] { return m_detector.lines(QStringLiteral("connected ")).size() > connected; },
            5000));
    }
    PeerProcess *paused = stream == QLatin1String("goes") ? &oneShot : &m_camera;
    QTcpServer watch;
    if (stream == QLatin1String("opening")) {
        QVERIFY(TestSupport::waitUntil([&] { return silent.hasPendingConnections(); }, 5000));
    } else if (stream == QLatin1String("waiting")) {
        QVERIFY(TestSupport::waitUntil(
            [&] { return StreamFixture::loadingText(player).contains("\nReconnecting in "); },
            5000));
    } else {
        QVERIFY(StreamFixture::waitForPicture(player));
        if (stream != QLatin1String("playing")) {
            paused->pause();
            QTest::qWait(200);
        }
    }
    QCOMPARE(TestSupport::establishedFromHere(port), int(stream != QLatin1String("waiting")));
    if (stream == QLatin1String("goes")) {
        // The one-shot server listens no longer: its port shows whether the
        // stream comes back to it. The camera goes during the grace period.
        QVERIFY(TestSupport::waitUntil([&] { return !TestSupport::listensOn(oneShot.pid(), port); },
                                       3000));
        QVERIFY(watch.listen(QHostAddress::LocalHost, port));
        QTimer::singleShot(GraceMs / 2, this, [&oneShot] { oneShot.stop(); });
    }

    MessageCapture capture;
    QElapsedTimer timer;
    timer.start();
    if (way == QLatin1String("close"))
        host->close();
    else if (way == QLatin1String("deleteLater"))
        host->deleteLater();
    else if (way == QLatin1String("delete dock"))
        delete host;
    else if (way == QLatin1String("delete window"))
        system.window.reset();
    else if (way == QLatin1String("delete parent"))
        delete parent;
    else if (way == QLatin1String("deleteAttachedCams"))
        QVERIFY(QMetaObject::invokeMethod(system.plugin.get(), "deleteAttachedCams"));
    else
        system.plugin.reset();
    // Only the plug-in waits, once, for its streams; a blocked read has its
    // grace period there.
    const qint64 bound = byPlugin && stream == QLatin1String("frozen") ? GraceMs + 1000 : 500;
    QVERIFY2(timer.elapsed() < bound, qPrintable(QString::number(timer.elapsed())));
    // Deferred deletions included.
    QVERIFY(QTest::qWaitFor([&] { return player.isNull(); }, 2000));

    QVERIFY(TestSupport::waitUntil([&] { return StreamSession::runningTasks() == 0; }, 6000));
    if (paused->isRunning())
        paused->resume();
    QVERIFY(
        TestSupport::waitUntil([&] { return TestSupport::establishedFromHere(port) == 0; }, 2000));
    if (detector) {
        QVERIFY(TestSupport::waitUntil(
            [&] { return TestSupport::establishedFromHere(m_detector.port()) == 0; }, 5000));
    }
    QTest::qWait(stream == QLatin1String("goes") ? 200 : 0);
    QVERIFY(!watch.hasPendingConnections());
    QVERIFY(StreamFixture::playerWarnings(capture).isEmpty());
    if (byPlugin)
        QVERIFY(capture.contains(QStringLiteral("media library released with 0 streams running")));
}

QTEST_MAIN(TestPlayerStreams)
#include "tst_playerstreams.moc"
