#include "player/bewardview.h"
#include "player/bewardviewfactory.h"
#include "player/playerwidget.h"
#include "player/proxysocket.h"

#include "applicationproxyscope.h"
#include "messagecapture.h"
#include "peerprocess.h"
#include "streamfixture.h"
#include "testsupport.h"

#include <QLabel>
#include <QLayout>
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

QString loopbackUrl(const QString &scheme, const QString &userInfo, quint16 port,
                    const QString &pathAndQuery)
{
    return scheme + QStringLiteral("://") + userInfo + QStringLiteral("127.0.0.1:")
           + QString::number(port) + pathAndQuery;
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

QStackedWidget *pages(PlayerWidget *player)
{
    return player->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
}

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

    void passesBytesBothWaysIntact();
    void secondClientReplacesFirst();
    void refusedCameraEndsClient();
    void cannotListen();
    void streamPlaysThroughTheRelay();
    void addressWithoutPortRelaysToTheSchemesPort_data();
    void addressWithoutPortRelaysToTheSchemesPort();
    void playerDrivesTheView_data();
    void playerDrivesTheView();
    void playerViewGoesThroughTheRelay();
    void playerWithoutControlShowsNotFound();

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
    secondCamSide->write("200 OK");
    QCOMPARE(receive(&second, 6), QByteArray("200 OK"));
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
    QVERIFY(relay);
    QVERIFY(!relay->isListening());
    QCOMPARE(relayed.port(), 0);
    const QStringList messages = capture.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QLatin1String("ProxySocket error listening ")),
             qPrintable(messages.first()));
}

void TestPlayerRelay::streamPlaysThroughTheRelay()
{
    // User information and query must survive the rewriting.
    const QString http = QStringLiteral("http");
    const QString userInfo = QStringLiteral("viewer:s%40cret@");
    const QString path = QStringLiteral("/live?ch=1");

    PeerProcess camera;
    QVERIFY(StreamFixture::startOneShotServer(&camera));
    const quint16 cameraPort = camera.port();
    // A proxy that would notice being used.
    QTcpServer proxyServer;
    QVERIFY(proxyServer.listen(QHostAddress::LocalHost));
    ApplicationProxyScope proxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                              proxyServer.serverPort()));

    PlayerWidget player(nullptr, loopbackUrl(http, userInfo, cameraPort, path));
    auto *relay = player.findChild<ProxySocket *>();
    QVERIFY(relay && relay->isListening());
    QCOMPARE(relay->remoteHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(relay->remotePort(), cameraPort);
    QCOMPARE(player.camAddress(), loopbackUrl(http, userInfo, relay->serverPort(), path));
    QCOMPARE(player.windowTitle(),
             QStringLiteral("Camera ") + loopbackUrl(http, QString(), relay->serverPort(), path));

    // The one-shot camera serves a single connection: the relay's.
    player.show();
    QVERIFY(StreamFixture::waitForPicture(&player));
    QCOMPARE(player.videoSize(), QSize(640, 480));
    QVERIFY(!proxyServer.hasPendingConnections());
}

void TestPlayerRelay::addressWithoutPortRelaysToTheSchemesPort_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("port");
    QTest::newRow("rtsp") << QStringLiteral("rtsp") << 554;
    QTest::newRow("rtsps") << QStringLiteral("rtsps") << 322;
    QTest::newRow("http") << QStringLiteral("http") << 80;
    QTest::newRow("https") << QStringLiteral("https") << 443;
    QTest::newRow("other") << QStringLiteral("tcp") << 80;
    QTest::newRow("local file, not relayed") << QString() << 0;
}

void TestPlayerRelay::addressWithoutPortRelaysToTheSchemesPort()
{
    QFETCH(QString, scheme);
    QFETCH(int, port);
    const auto nobody = TestSupport::refusingPort();
    ApplicationProxyScope proxy(QNetworkProxy(QNetworkProxy::Socks5Proxy,
                                              QStringLiteral("127.0.0.1"), nobody->localPort()));
    if (scheme.isEmpty()) {
        const QString file = m_media.file(QStringLiteral("h264.mp4"));
        PlayerWidget player(nullptr, file);
        QVERIFY(!player.findChild<ProxySocket *>());
        QCOMPARE(player.camAddress(), file);
        QVERIFY(StreamFixture::waitForPicture(&player));
        return;
    }
    PlayerWidget player(nullptr,
                        scheme + QStringLiteral("://admin:pw@127.0.0.1/stream/1?channel=2"));
    auto *relay = player.findChild<ProxySocket *>();
    QVERIFY(relay && relay->isListening());
    QCOMPARE(relay->remoteHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(relay->remotePort(), quint16(port));
    QCOMPARE(player.camAddress(),
             loopbackUrl(scheme, QStringLiteral("admin:pw@"), relay->serverPort(),
                         QStringLiteral("/stream/1?channel=2")));
}

void TestPlayerRelay::playerDrivesTheView_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("user and port")
        << QStringLiteral("beward://op%20erator:p%40ss%3Aw@192.168.10.7:8080/p?x=1")
        << QStringList({"SetUserName op erator", "SetUserPswd p@ss:w", "SetPort 8080",
                        "SetURL 192.168.10.7"});
    QTest::newRow("no user, no port")
        << QStringLiteral("beward://10.0.0.1")
        << QStringList({"SetUserName ", "SetUserPswd ", "SetPort -1", "SetURL 10.0.0.1"});
}

void TestPlayerRelay::playerDrivesTheView()
{
    QFETCH(QString, address);
    QFETCH(QStringList, calls);
    ViewRecorder views;

    PlayerWidget player(nullptr, address);
    QVERIFY(views.last);
    QCOMPARE(views.last->calls, calls + Starting);
    QVERIFY(!player.findChild<ProxySocket *>());

    // The view is laid out on the maker's page and the player sized for it
    // before the view starts.
    auto *page = player.findChild<QWidget *>(QStringLiteral("bewardPage"));
    QCOMPARE(pages(&player)->currentWidget(), page);
    QCOMPARE(views.last->parentWidget(), page);
    QVERIFY(views.last->inLayoutAtStart);
    QCOMPARE(views.last->windowSizeAtStart, QSize(640, 480));

    // Closing the control deletes it; the player does not keep a dangling
    // pointer.
    QVERIFY(views.last->testAttribute(Qt::WA_DeleteOnClose));
    views.last->close();
    QTRY_VERIFY(!views.last);
    QVERIFY(!player.axWidget());
}

void TestPlayerRelay::playerViewGoesThroughTheRelay()
{
    // Nothing listens there: neither the player nor the relay may use it.
    const auto nobody = TestSupport::refusingPort();
    ApplicationProxyScope proxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), nobody->localPort()));
    ViewRecorder views;

    PlayerWidget withPort(nullptr, QStringLiteral("beward://admin:pw@192.168.10.7:8080/"));
    auto *relay = withPort.findChild<ProxySocket *>();
    QVERIFY(relay && relay->isListening());
    QCOMPARE(relay->remoteHost(), QStringLiteral("192.168.10.7"));
    QCOMPARE(relay->remotePort(), quint16(8080));
    const QString port = QString::number(relay->serverPort());
    QCOMPARE(withPort.camAddress(), QStringLiteral("beward://admin:pw@127.0.0.1:%1/").arg(port));
    QCOMPARE(withPort.windowTitle(), QStringLiteral("Camera beward://127.0.0.1:%1/").arg(port));
    QCOMPARE(views.last->calls, QStringList({"SetUserName admin", "SetUserPswd pw",
                                             "SetPort " + port, "SetURL 127.0.0.1"})
                                    + Starting);
}

void TestPlayerRelay::playerWithoutControlShowsNotFound()
{
    // Without the maker's control (every platform but Windows) creation fails.
    PlayerWidget player(nullptr, QStringLiteral("beward://admin:pw@127.0.0.1:8080"));
    auto *page = player.findChild<QWidget *>(QStringLiteral("bewardPage"));
    QCOMPARE(pages(&player)->currentWidget(), page);
    QVERIFY(!player.axWidget());
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), QStringLiteral("Beward ActiveX component not found"));
}

QTEST_MAIN(TestPlayerRelay)
#include "tst_playerrelay.moc"
