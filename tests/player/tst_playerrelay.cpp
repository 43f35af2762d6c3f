#include "player/bewardview.h"
#include "player/bewardviewfactory.h"
#include "player/playerwidget.h"
#include "player/proxysocket.h"

#include "messagecapture.h"
#include "peerprocess.h"
#include "streamfixture.h"
#include "testsupport.h"

#include <QLabel>
#include <QLayout>
#include <QNetworkProxy>
#include <QPointer>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

extern "C" {
#include <libavutil/log.h>
}

using TestSupport::waitUntil;

namespace {

constexpr int WaitMs = 5000;

// The camera side: a listener on loopback that keeps what it accepts.
class Camera : public QTcpServer
{
public:
    explicit Camera(quint16 port = 0) { listen(QHostAddress::LocalHost, port); }

    QTcpSocket *nextConnection()
    {
        if (!waitUntil([this] { return hasPendingConnections(); }, WaitMs))
            return nullptr;
        return nextPendingConnection();
    }
};

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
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

// Stands in for the maker's control, which only exists on Windows.
class RecordingBewardView : public QWidget, public BewardView
{
public:
    using QWidget::QWidget;

    QWidget *widget() override { return this; }
    void setUserName(const QString &userName) override { record("SetUserName", userName); }
    void setUserPswd(const QString &password) override { record("SetUserPswd", password); }
    void setPort(int port) override { record("SetPort", QString::number(port)); }
    void setURL(const QString &host) override { record("SetURL", host); }
    void controlImageSize(int mode) override
    {
        record("ControlImageSize(int)", QString::number(mode));
    }
    void startView() override
    {
        calls.append(QStringLiteral("StartView()"));
        // What the player has done to make room for the view by then.
        windowSizeAtStart = window()->size();
        inLayoutAtStart = parentWidget() && parentWidget()->layout()
                          && parentWidget()->layout()->indexOf(this) >= 0;
    }

    QStringList calls;
    QSize windowSizeAtStart;
    bool inLayoutAtStart = false;

private:
    void record(const char *member, const QString &argument)
    {
        calls.append(QLatin1String(member) + QLatin1Char(' ') + argument);
    }
};

// The calls that end every view's set-up, after those that the address gives.
const QStringList Starting {"ControlImageSize(int) 1", "StartView()"};

// Installs a creator of recording views while it lives; `last` is the
// view made last.
struct ViewRecorder
{
    ViewRecorder()
    {
        BewardViewFactory::setCreator([this](QWidget *parent) {
            last = new RecordingBewardView(parent);
            return last.data();
        });
    }
    ~ViewRecorder() { BewardViewFactory::setCreator({}); }
    QPointer<RecordingBewardView> last;
};

} // namespace

// The loopback relay that takes a player past the application's network
// proxy: on its own, with a stream going through it, and for the maker's
// view control, which gets the relay's address instead of the camera's.
class TestPlayerRelay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // No later case inherits a test's application proxy.
    void cleanup() { QNetworkProxy::setApplicationProxy(QNetworkProxy()); }

    void passesBytesBothWaysIntact();
    void secondClientReplacesFirst();
    void refusedCameraEndsClient();
    void cannotListen();
    void playerGoesThroughTheRelay_data();
    void playerGoesThroughTheRelay();
    void playerDrivesTheView_data();
    void playerDrivesTheView();

private:
    StreamFixture m_media;
};

void TestPlayerRelay::initTestCase()
{
    av_log_set_level(AV_LOG_FATAL);
    QVERIFY(m_media.makeFiles({QStringLiteral("h264.mp4")}));
}

void TestPlayerRelay::passesBytesBothWaysIntact()
{
    const QByteArray up = randomBytes(2 << 20);
    const QByteArray down = randomBytes(1 << 20);
    Camera camera;
    ProxySocket relay(QStringLiteral("127.0.0.1"), camera.serverPort(), nullptr);

    for (const bool cameraHangsUp : {true, false}) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, relay.serverPort());
        QTcpSocket *camSide = camera.nextConnection();
        QVERIFY(camSide);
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
}

void TestPlayerRelay::secondClientReplacesFirst()
{
    Camera camera;
    ProxySocket relay(QStringLiteral("127.0.0.1"), camera.serverPort(), nullptr);
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, relay.serverPort());
    QTcpSocket *firstCamSide = camera.nextConnection();
    QVERIFY(firstCamSide);

    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, relay.serverPort());
    QTcpSocket *secondCamSide = camera.nextConnection();
    QVERIFY(secondCamSide);
    QVERIFY(waitUnconnected(&first));
    QVERIFY(waitUnconnected(firstCamSide));
    second.write("PLAY");
    QCOMPARE(receive(secondCamSide, 4), QByteArray("PLAY"));
}

void TestPlayerRelay::refusedCameraEndsClient()
{
    auto refusing = TestSupport::refusingPort();
    const quint16 port = refusing->localPort();
    ProxySocket relay(QStringLiteral("127.0.0.1"), port, nullptr);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, relay.serverPort());
    QVERIFY(client.waitForConnected(WaitMs));
    QVERIFY(waitUnconnected(&client));

    // The relay keeps serving: a camera that answers later is reached.
    refusing.reset();
    Camera camera(port);
    QVERIFY(camera.isListening());
    client.connectToHost(QHostAddress::LocalHost, relay.serverPort());
    QVERIFY(camera.nextConnection());
}

void TestPlayerRelay::cannotListen()
{
    // Run out of file descriptors so that no listening socket can be made.
    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY))
        taken.push_back(fd);

    MessageCapture capture;
    QObject owner;
    const QUrl relayed = ProxySocket::relayUrl(QUrl(QStringLiteral("rtsp://cam:554/s")), &owner);
    for (int fd : taken)
        ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);

    const auto *relay = owner.findChild<ProxySocket *>();
    QVERIFY(relay && !relay->isListening());
    QCOMPARE(relayed.port(), 0);
    QCOMPARE(capture.messages().size(), 1);
    QVERIFY(capture.messages().first().startsWith(QLatin1String("ProxySocket error listening ")));
}

void TestPlayerRelay::playerGoesThroughTheRelay_data()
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
    QTest::newRow("maker's view") << "beward://admin:pw@192.168.10.7:8080/"
                                  << "192.168.10.7:8080";
    // User information and query survive the rewriting.
    QTest::newRow("plays") << "http://viewer:s%40cret@127.0.0.1:%1/live?ch=1"
                           << "camera";
    QTest::newRow("local file, not relayed") << ""
                                             << "";
}

// Stream clients cannot be told to bypass the application's proxy: a
// player reaches its camera through a relay on loopback, and the proxy, a
// listener that would notice being used, sees nothing.
void TestPlayerRelay::playerGoesThroughTheRelay()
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
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    if (address.isEmpty())
        address = m_media.file(QStringLiteral("h264.mp4"));
    ViewRecorder views;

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
    if (views.last) {
        QCOMPARE(views.last->calls, QStringList({"SetUserName admin", "SetUserPswd pw",
                                                 "SetPort " + QString::number(relay->serverPort()),
                                                 "SetURL 127.0.0.1"})
                                        + Starting);
    } else if (plays) {
        QVERIFY(StreamFixture::waitForPicture(&player));
    }
    QVERIFY(!proxy.hasPendingConnections());
}

void TestPlayerRelay::playerDrivesTheView_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("calls"); // none: there is no control
    QTest::newRow("user and port")
        << QStringLiteral("beward://op%20erator:p%40ss%3Aw@192.168.10.7:8080/p?x=1")
        << QStringList({"SetUserName op erator", "SetUserPswd p@ss:w", "SetPort 8080",
                        "SetURL 192.168.10.7"});
    QTest::newRow("no user, no port")
        << QStringLiteral("beward://10.0.0.1")
        << QStringList({"SetUserName ", "SetUserPswd ", "SetPort -1", "SetURL 10.0.0.1"});
    // Without the maker's control (every platform but Windows) creation fails.
    QTest::newRow("no control") << QStringLiteral("beward://admin:pw@127.0.0.1:8080")
                                << QStringList();
}

void TestPlayerRelay::playerDrivesTheView()
{
    QFETCH(QString, address);
    QFETCH(QStringList, calls);
    std::unique_ptr<ViewRecorder> views(calls.isEmpty() ? nullptr : new ViewRecorder);

    PlayerWidget player(nullptr, address);
    auto *page = player.findChild<QWidget *>(QStringLiteral("bewardPage"));
    QCOMPARE(player.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget(),
             page);
    QVERIFY(!player.findChild<ProxySocket *>());
    if (!views) {
        QVERIFY(!player.axWidget());
        const QList<QLabel *> labels = page->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("Beward ActiveX component not found"));
        return;
    }
    QVERIFY(views->last);
    QCOMPARE(views->last->calls, calls + Starting);
    // The view is laid out on the maker's page and the player sized for it
    // before the view starts.
    QCOMPARE(views->last->parentWidget(), page);
    QVERIFY(views->last->inLayoutAtStart);
    QCOMPARE(views->last->windowSizeAtStart, QSize(640, 480));

    // Closing the control deletes it; the player does not keep a dangling
    // pointer.
    QVERIFY(views->last->testAttribute(Qt::WA_DeleteOnClose));
    views->last->close();
    QTRY_VERIFY(!views->last);
    QVERIFY(!player.axWidget());
}

QTEST_MAIN(TestPlayerRelay)
#include "tst_playerrelay.moc"
