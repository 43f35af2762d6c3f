#include "overlays/axistrafficstreamoverlay.h"
#include "player/playerwidget.h"
#include "player/streamaddress.h"
#include "player/streamsession.h"
#include "plugin/ostrelplugin.h"

#include "../overlays/simulatorpeer.h"
#include "messagecapture.h"
#include "osmview.h"
#include "peerprocess.h"
#include "streamfixture.h"
#include "testsupport.h"
#include "workstationwindow.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Every way a player can go.
enum class Way {
    Close,
    DeleteLater,
    DeleteDock,
    DeleteMainWindow,
    DeleteParent,
    CloseOnMap,
    Plugin,
    PluginTopLevel
};

PlayerWidget *playerOf(QWidget *host)
{
    if (auto *dock = qobject_cast<QDockWidget *>(host))
        return qobject_cast<PlayerWidget *>(dock->widget());
    return qobject_cast<PlayerWidget *>(host);
}

} // namespace

Q_DECLARE_METATYPE(Way)

// What a player may open, RTSP over either transport, and every way a
// player can go while its stream plays, opens or hangs.
class TestPlayerStreams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void playsRtsp_data();
    void playsRtsp();
    void addressCheck_data();
    void addressCheck();
    void refusedAddressShowsWhy_data();
    void refusedAddressShowsWhy();
    void playerGoes_data();
    void playerGoes();

private:
    QTemporaryDir m_dir;
    SimulatorPeer m_detector;
};

void TestPlayerStreams::initTestCase()
{
    av_log_set_level(AV_LOG_FATAL);
    QVERIFY(m_dir.isValid());
    QVERIFY(TestSupport::writeFile(m_dir.filePath(QStringLiteral("clip.ts")), "not a stream"));
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("fifo"))).constData(), 0600),
             0);
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("fifo")),
                        m_dir.filePath(QStringLiteral("tofifo"))));
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("clip.ts")),
                        m_dir.filePath(QStringLiteral("toclip"))));
    QVERIFY(m_detector.start(QStringLiteral("trafficstream")));
}

void TestPlayerStreams::playsRtsp_data()
{
    QTest::addColumn<bool>("useTcp");
    QTest::addColumn<QString>("transport");
    QTest::newRow("udp") << false << QStringLiteral("transport RTP/AVP/UDP;unicast;client_port");
    QTest::newRow("tcp") << true << QStringLiteral("transport RTP/AVP/TCP;unicast");
}

void TestPlayerStreams::playsRtsp()
{
    QFETCH(bool, useTcp);
    QFETCH(QString, transport);
    PeerProcess camera;
    QVERIFY(StreamFixture::startRtspServer(&camera));

    PlayerWidget player(
        nullptr, QStringLiteral("rtsp://127.0.0.1:%1/test").arg(camera.port()), useTcp);
    player.show();
    QVERIFY(StreamFixture::waitForPicture(&player));
    QCOMPARE(player.videoSize(), QSize(640, 480));

    // The camera saw only the transport the flag asks for: without it the
    // library's own default (UDP first), with it TCP alone.
    const QStringList setups = QString::fromUtf8(camera.output())
                                   .split(QLatin1Char('\n'))
                                   .filter(QStringLiteral("transport "));
    QVERIFY(!setups.isEmpty());
    for (const QString &setup : setups)
        QVERIFY2(setup.startsWith(transport), qPrintable(setup));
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
    QTest::newRow("rtsp upper case") << "RTSP://cam.example:554/x" << network << QString();
    QTest::newRow("rtsps") << "rtsps://cam.example/x" << network << QString();
    QTest::newRow("http") << "http://cam.example/video.mjpg" << network << QString();
    QTest::newRow("https") << "https://[fe80::1]:8443/x" << network << QString();
    QTest::newRow("tls") << "tls://cam.example:443" << network << QString();
    QTest::newRow("tcp client") << "tcp://127.0.0.1:5000?timeout=5" << network << QString();
    QTest::newRow("udp group") << "udp://239.1.1.1:1234" << network << QString();
    QTest::newRow("tcp listen") << "tcp://0.0.0.0:5000?listen=1" << refused << listening;
    QTest::newRow("listen last") << "tcp://127.0.0.1:5000?timeout=5&listen" << refused << listening;
    QTest::newRow("listen encoded") << "tls://127.0.0.1:5000?%6Cisten=1" << refused << listening;
    QTest::newRow("http listen") << "http://127.0.0.1:8080/x?LISTEN=2" << refused << listening;
    QTest::newRow("udp anywhere") << "udp://0.0.0.0:1234" << refused << listening;
    QTest::newRow("udp no host") << "udp://@:1234" << refused << "host";
    QTest::newRow("no host") << "http:///x" << refused << "host";
    QTest::newRow("path") << clip << file << QString();
    QTest::newRow("file scheme") << "file:" + clip << file << QString();
    QTest::newRow("link to a file") << m_dir.filePath(QStringLiteral("toclip")) << file << QString();
    QTest::newRow("fifo") << m_dir.filePath(QStringLiteral("fifo")) << refused << notFile;
    QTest::newRow("file scheme fifo") << "file:" + m_dir.filePath(QStringLiteral("fifo")) << refused
                                      << notFile;
    QTest::newRow("link to a fifo") << m_dir.filePath(QStringLiteral("tofifo")) << refused
                                    << notFile;
    QTest::newRow("folder") << m_dir.filePath(QStringLiteral("folder")) << refused << notFile;
    QTest::newRow("device") << "/dev/zero" << refused << notFile;
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("none.ts")) << refused << notFile;
    QTest::newRow("pipe") << "pipe:0" << refused << scheme;
    QTest::newRow("concat") << "concat:" + clip + "|" + clip << refused << scheme;
    QTest::newRow("subfile") << "subfile,,start,0,end,9,,:" + clip << refused << scheme;
    QTest::newRow("data") << "data:video/mp2t;base64,R0lG" << refused << scheme;
    QTest::newRow("nested") << "crypto+http://cam.example/x" << refused << scheme;
    QTest::newRow("rtmp") << "rtmp://admin:secret@cam.example/live" << refused << scheme;
    QTest::newRow("zmq") << "zmq:tcp://cam.example:5555" << refused << scheme;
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
}

void TestPlayerStreams::refusedAddressShowsWhy_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe") << "pipe:0" << "the address scheme \"pipe\" is not allowed";
    // Opening a FIFO would block outside the library's interrupt.
    QTest::newRow("fifo") << m_dir.filePath(QStringLiteral("fifo")) << "not a regular file";
}

// A refused address ends on the error page at once, for good: retrying
// cannot make it allowed.
void TestPlayerStreams::refusedAddressShowsWhy()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);
    auto player = std::make_unique<PlayerWidget>(nullptr, address);
    QTRY_COMPARE_WITH_TIMEOUT(StreamFixture::loadingText(player.get()),
                              QStringLiteral("Error ffmpeg initialization: ") + reason, 5000);
    QTest::qWait(1200);
    QCOMPARE(StreamFixture::loadingText(player.get()),
             QStringLiteral("Error ffmpeg initialization: ") + reason);
    QCOMPARE(StreamSession::runningTasks(), 0);
    player.reset();
}

void TestPlayerStreams::playerGoes_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("stream");
    QTest::addColumn<bool>("detector");
    const QPair<const char *, Way> ways[] = {
        {"close()", Way::Close},
        {"deleteLater()", Way::DeleteLater},
        {"delete dock", Way::DeleteDock},
        {"delete main window", Way::DeleteMainWindow},
        {"delete bare player's parent", Way::DeleteParent},
        {"deleteAttachedCams", Way::CloseOnMap},
        {"plug-in destruction", Way::Plugin},
        {"plug-in destruction, top level", Way::PluginTopLevel},
    };
    for (const auto &way : ways) {
        for (const char *stream : {"playing", "opening"}) {
            for (const bool detector : {false, true}) {
                QTest::addRow("%s, %s%s", way.first, stream, detector ? ", detector" : "")
                    << way.second << QString::fromLatin1(stream) << detector;
            }
        }
    }
    // A read blocked by a camera that stopped sending has its grace period,
    // then is cut short.
    QTest::newRow("delete dock, frozen") << Way::DeleteDock << "frozen" << false;
    QTest::newRow("plug-in destruction, frozen") << Way::Plugin << "frozen" << true;
}

// Nothing crashes, nothing waits on the GUI thread for a stream, and
// everything the player had open (its stream, its detector connection)
// closes; the plug-in stops its players before the media library goes.
void TestPlayerStreams::playerGoes()
{
    QFETCH(Way, way);
    QFETCH(QString, stream);
    QFETCH(bool, detector);

    auto window = std::make_unique<WorkstationWindow>();
    QVERIFY(TestSupport::showWorkstation(window.get(), 15, QSize(900, 600)));
    auto plugin = std::make_unique<OstrelPlugin>();

    PeerProcess camera;
    QTcpServer silent;
    quint16 port = 0;
    QString address;
    if (stream == QLatin1String("opening")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        port = silent.serverPort();
        address = StreamFixture::oneShotAddress(port);
    } else {
        QVERIFY(StreamFixture::startOneShotServer(&camera, QStringLiteral("http"), "320x240"));
        port = camera.port();
        address = StreamFixture::oneShotAddress(port);
    }

    QPointer<QWidget> parent;
    QWidget *host = nullptr;
    if (way == Way::DeleteParent) {
        parent = new QWidget;
        parent->show();
        host = plugin->createCamWidget(parent, address);
    } else if (way == Way::CloseOnMap || way == Way::Plugin) {
        host = plugin->createCamWidget(nullptr, address);
        const QPointF centre = window->mapView()->mapToScene(QPoint(300, 200));
        QVERIFY(plugin->placeOnScene(host, false, centre));
    } else if (way == Way::PluginTopLevel) {
        host = plugin->createCamWidget(nullptr, address);
        host->show();
    } else {
        host = plugin->createCamWidget(window.get(), address);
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
    if (stream == QLatin1String("opening")) {
        QVERIFY(TestSupport::waitUntil([&] { return silent.hasPendingConnections(); }, 5000));
    } else {
        QVERIFY(StreamFixture::waitForPicture(player));
        if (stream == QLatin1String("frozen")) {
            camera.pause();
            QTest::qWait(300);
        }
    }
    QCOMPARE(StreamFixture::establishedTo(port), 1);

    MessageCapture capture;
    QElapsedTimer timer;
    timer.start();
    switch (way) {
    case Way::Close:
        host->close();
        break;
    case Way::DeleteLater:
        host->deleteLater();
        break;
    case Way::DeleteDock:
        delete host;
        break;
    case Way::DeleteMainWindow:
        window.reset();
        break;
    case Way::DeleteParent:
        delete parent;
        break;
    case Way::CloseOnMap:
        QVERIFY(QMetaObject::invokeMethod(plugin.get(), "deleteAttachedCams"));
        break;
    case Way::Plugin:
    case Way::PluginTopLevel:
        plugin.reset();
        break;
    }
    // Only the plug-in waits, once, for its streams; a blocked read has its
    // grace period there.
    const qint64 bound = way == Way::Plugin && stream == QLatin1String("frozen") ? 6000 : 1000;
    QVERIFY2(timer.elapsed() < bound, qPrintable(QString::number(timer.elapsed())));
    // Deferred deletions included.
    QVERIFY(QTest::qWaitFor([&] { return player.isNull(); }, 2000));

    QVERIFY(TestSupport::waitUntil([&] { return StreamSession::runningTasks() == 0; }, 6000));
    QVERIFY(TestSupport::waitUntil([&] { return StreamFixture::establishedTo(port) == 0; }, 2000));
    if (detector) {
        QVERIFY(TestSupport::waitUntil(
            [&] { return StreamFixture::establishedTo(m_detector.port()) == 0; }, 5000));
    }
    QVERIFY(StreamFixture::playerWarnings(capture).isEmpty());
    if (way == Way::Plugin || way == Way::PluginTopLevel)
        QVERIFY(capture.contains(QStringLiteral("media library released with 0 streams running")));
    plugin.reset();
    window.reset();
}

QTEST_MAIN(TestPlayerStreams)
#include "tst_playerstreams.moc"
