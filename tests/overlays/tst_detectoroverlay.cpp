#include "overlays/axistrafficstreamoverlay.h"
#include "overlays/bufferdetectortransport.h"
#include "overlays/citilogovelay.h"
#include "overlays/tcpdetectortransport.h"

#include "peerprocess.h"
#include "simulatorpeer.h"
#include "testsupport.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <signal.h>

namespace {

const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QString trafficStream = QStringLiteral("trafficstream");
const QString citiLog = QStringLiteral("citilog");
const QString answerTimeout = QStringLiteral("Command answer timeot");
const QSize unknownFrame(300, 300);
const QSize frame(640, 480);
constexpr int keepAliveInterval = 1500;

// Every overlay image a client emits, as ARGB32.
class ImageCollector : public QObject
{
public:
    explicit ImageCollector(DetectorOverlay *client)
    {
        connect(client, &DetectorOverlay::newImage, this, [this](const QPixmap &pixmap) {
            m_images.append(pixmap.toImage().convertToFormat(QImage::Format_ARGB32));
        });
    }

    int count() const { return m_images.size(); }
    QImage at(int index) const { return m_images.at(index); }
    QImage last() const { return m_images.value(m_images.size() - 1); }
    int nonNullCount() const
    {
        return int(std::count_if(m_images.cbegin(), m_images.cend(),
                                 [](const QImage &image) { return !image.isNull(); }));
    }
    // Waits for the next image that is not null.
    QImage waitForOverlay()
    {
        const int seen = count();
        TestSupport::waitUntil([&] { return next(seen) < count(); }, 5000);
        return m_images.value(next(seen));
    }

private:
    int next(int from) const
    {
        while (from < m_images.size() && m_images.at(from).isNull())
            ++from;
        return from;
    }

    QList<QImage> m_images;
};

// Whether a pixel of exactly `colour` lies within `radius` of `point`.
bool hasColourNear(const QImage &image, const QPoint &point, const QColor &colour, int radius = 1)
{
    for (int y = point.y() - radius; y <= point.y() + radius; ++y) {
        for (int x = point.x() - radius; x <= point.x() + radius; ++x) {
            if (image.rect().contains(x, y) && image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

bool isTransparentAround(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.rect().contains(x, y) && qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

// The error image as the operator should see it, drawn independently.
QImage messageImage(const QSize &size, const QString &text)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(255, 0, 0));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignHCenter | Qt::AlignVCenter, text);
    painter.end();
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Shorter than the detectors' own, so that a test waits a second where the
// clients would wait ten or twenty; the clients treat them alike.
template<class Client>
std::unique_ptr<Client> makeClient(const SimulatorPeer &sim, int answerMs = 3000,
                                   int reconnectMs = 1000,
                                   int passwordDelay = AxisTrafficStreamOverlay::PasswordDelay)
{
    typename Client::Timings timings;
    timings.connection.reconnectDelay = reconnectMs;
    timings.connection.tickInterval = 100;
    timings.protocol.answerTimeout = answerMs;
    auto transport = std::make_unique<TcpDetectorTransport>();
    if constexpr (std::is_same_v<Client, AxisTrafficStreamOverlay>) {
        timings.passwordDelay = passwordDelay;
        timings.protocol.keepAliveInterval = keepAliveInterval;
        timings.protocol.loginTimeout = answerMs;
        return std::make_unique<Client>(nullptr, sim.url(), std::move(transport), timings);
    } else {
        return std::make_unique<Client>(nullptr, sim.url(QString()), std::move(transport), timings);
    }
}

// Whether session `session` of the simulator has sent `request`.
bool waitForRequest(SimulatorPeer &sim, int session, const QByteArray &request)
{
    return TestSupport::waitUntil(
        [&] {
            return sim.lines(QStringLiteral("recv %1 ").arg(session)).join('\n').contains(request);
        },
        5000);
}

QByteArray outputsMessage(const QByteArray &source, const QByteArrayList &vectors)
{
    QByteArray text = "<CTL source=\\\"" + source + "\\\">";
    for (const QByteArray &vector : vectors)
        text += "<Outputs><StateVector>" + vector + "</StateVector></Outputs>";
    return "send " + text + "</CTL>";
}

QString enumRequest(const CitiLogOvelay &client)
{
    return "<CTL source=\"" + client.ownId() + "\" dest=\"\"><ReqAnaEnum/></CTL>";
}

QByteArray block(const QByteArray &command, const QByteArray &data)
{
    return command + " s=" + QByteArray::number(data.size()) + "\r\n" + data + "\r\n";
}

// A traffic-stream client fed by the test instead of a detector: no network,
// no waiting.
struct FedClient
{
    FedClient() { client.start(); }

    BufferDetectorTransport *detector = new BufferDetectorTransport;
    AxisTrafficStreamOverlay client {nullptr,
                                     QStringLiteral("root:pass@127.0.0.1:9"),
                                     std::unique_ptr<DetectorTransport>(detector),
                                     {{}, 0, {}}}; // the password at once
};

// The status of a SETUP of the demo camera's stream over `transport`, sent
// with the DESCRIBE before it; 0 when no answer came.
int rtspSetup(quint16 port, const QByteArray &transport)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const QByteArray url = "rtsp://127.0.0.1:" + QByteArray::number(port) + "/camera";
    if (!socket.waitForConnected(5000))
        return 0;
    socket.write("DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\n\r\nSETUP " + url
                 + "/stream=0 RTSP/1.0\r\nCSeq: 2\r\nTransport: " + transport + "\r\n\r\n");
    QByteArray answer;
    const auto answered = [&] {
        answer += socket.readAll();
        return answer.contains("CSeq: 2") || socket.state() != QAbstractSocket::ConnectedState;
    };
    if (!TestSupport::waitUntil(answered, 10000) || !answer.contains("CSeq: 2"))
        return 0;
    return answer.mid(answer.lastIndexOf("RTSP/1.0 ", answer.indexOf("CSeq: 2")) + 9, 3).toInt();
}

} // namespace

// The detector clients against the simulators, each through its whole
// exchange, its drawing and detectors that misbehave; the simulators given
// hostile input. The protocols' own cases are in their unit tests.
class TestDetectorOverlay : public QObject
{
    Q_OBJECT

private slots:
    void trafficStreamExchange();
    void citiLogExchange();
    void drawnAtShownSize_data();
    void drawnAtShownSize();
    void misbehavingDetectorsRecovered_data();
    void misbehavingDetectorsRecovered();
    void simulatorRefusesHostileInput_data();
    void simulatorRefusesHostileInput();
    void demoCameraOutlivesItsServer();
};

// Login, the questions, the drawing of live states, the keep-alive after a
// quiet spell, and a reconnection after an answer it cannot take.
void TestDetectorOverlay::trafficStreamExchange()
{
    SimulatorPeer sim;
    // A rectangle whose arrow is easy to find, a triangle and a square.
    QVERIFY(sim.start(trafficStream, R"({"sensors": [
        {"id": 7, "points": [[100, 100], [300, 100], [300, 200], [100, 200]]},
        {"id": 8, "points": [[400, 300], [500, 300], [450, 400]], "active": true},
        {"id": 9, "points": [[400, 100], [500, 100], [500, 200], [400, 200]]}
    ]})"));
    sim.command("answer gcam gcam s=0\\r\\nFrameW=640\\nFrameH=480");
    const auto client = makeClient<AxisTrafficStreamOverlay>(sim);
    ImageCollector images(client.get());
    client->start();
    QVERIFY(images.last().isNull()); // the reset before connecting
    QCOMPARE(images.count(), 1);

    const QImage first = images.waitForOverlay();
    QCOMPARE(first.size(), frame);
    QVERIFY(sim.waitForLine("recv 1 sm data=on"));
    QStringList received;
    for (const QString &line : sim.lines(QStringLiteral("recv 1 ")))
        received.append(line.mid(7));
    QCOMPARE(received, QStringList({"root", "pass", "gcam", "ge2", "gtrc", "sm data=on"}));
    const qint64 passwordDelay = sim.timeOf("recv 1 pass") - sim.timeOf("recv 1 root");
    QVERIFY2(passwordDelay >= 150 && passwordDelay < 1000,
             qPrintable(QString::number(passwordDelay)));

    // Rectangle 7: outline, label "7" in the middle of its box, and an arrow
    // along its top side with the tip at (275, 150), a shaft back to
    // (225, 150) and barbs to (250, 150 +- 12). The triangle is not drawn,
    // nothing is filled.
    for (const QPoint &point : {QPoint(200, 100), QPoint(300, 150), QPoint(250, 150),
                                QPoint(262, 156), QPoint(262, 144), QPoint(450, 100)})
        QVERIFY(hasColourNear(first, point, green));
    QVERIFY(!isTransparentAround(first, QRect(195, 143, 10, 14)));
    for (const QRect &area : {QRect(212, 140, 8, 20), QRect(280, 140, 15, 20),
                              QRect(395, 295, 110, 110), QRect(110, 110, 60, 20)})
        QVERIFY(isTransparentAround(first, area));

    sim.command("set 7 1");
    const QImage changed = images.waitForOverlay();
    QVERIFY(hasColourNear(changed, QPoint(200, 100), red));
    QVERIFY(!hasColourNear(changed, QPoint(200, 100), green));
    QVERIFY(hasColourNear(changed, QPoint(450, 100), green));

    // A state line whose third item is broken: the first two apply, the rest go.
    sim.command("send ge 9=1,0,0,0,0 8=0,0,0,0,0 7");
    const QImage partial = images.waitForOverlay();
    QVERIFY(hasColourNear(partial, QPoint(450, 100), red));
    QVERIFY(isTransparentAround(partial, QRect(195, 95, 10, 10)));

    // The keep-alive at the first tick past the quiet spell after the last
    // command; an answer to it that makes no sense ends the connection, and
    // the client comes back after the reconnection delay.
    sim.command("answer id nope");
    QVERIFY(sim.waitForLine("recv 1 id", keepAliveInterval + 5000));
    const qint64 quietFor = sim.timeOf("recv 1 id") - sim.timeOf("recv 1 sm data=on");
    QVERIFY2(quietFor >= keepAliveInterval - 100 && quietFor <= keepAliveInterval + 1600,
             qPrintable(QString::number(quietFor)));
    QVERIFY(sim.waitForLine("closed 1"));
    QCOMPARE(images.last(), messageImage(frame, "Invalid answer to 'id' command"));
    QVERIFY(sim.waitForLine("connected 2", 3000));
    const qint64 away = sim.timeOf("connected 2") - sim.timeOf("closed 1");
    QVERIFY2(away >= 800 && away <= 2000, qPrintable(QString::number(away)));

    // Credentials that would add lines to the login: refused, never sent.
    // Not arg(): percent-encoded bytes look like its place markers.
    AxisTrafficStreamOverlay refused(
        nullptr, "tcp://root:pass%0D%0Agcam@127.0.0.1:" + QString::number(sim.port()) + '/');
    ImageCollector refusal(&refused);
    refused.start();
    QCOMPARE(refusal.last(),
             messageImage(unknownFrame, "Control characters in detector user name or password"));
    QTest::qWait(200);
    QVERIFY(sim.lines("connected 3").isEmpty());
}

// Enumeration, configuration, the chevrons of approaching and receding lanes
// (a lane of one segment counts in the state vector but is not drawn), states
// from the right source only, a state vector of the wrong length, and a
// reconnection under the same identifier.
void TestDetectorOverlay::citiLogExchange()
{
    SimulatorPeer sim;
    QVERIFY(sim.start(citiLog, R"({"lanes": [
        {"id": 5, "segments": [[100, 300, 200, 300], [120, 200, 180, 200]]},
        {"id": 6, "segments": [[300, 300, 400, 300]]},
        {"id": 7, "direction": "RECEDING", "segments": [[420, 300, 520, 300], [440, 200, 500, 200]]}
    ]})"));
    const auto client = makeClient<CitiLogOvelay>(sim);
    ImageCollector images(client.get());
    client->start();

    QVERIFY(sim.waitForLine("recv 1 <CTL source=\"" + client->ownId()
                            + "\" dest=\"CITILOGSIM1\"><ReqConfig/></CTL>"));
    QCOMPARE(sim.lines("recv 1 ").constFirst(), "recv 1 " + enumRequest(*client));
    QTest::qWait(200);
    QCOMPARE(images.count(), 1); // the reset; nothing until a zone changes
    QVERIFY(images.last().isNull());

    sim.command("states 111");
    const QImage first = images.waitForOverlay();
    QCOMPARE(first.size(), frame);
    // Approaching lane 5: D = |(100,300)-(120,200)| = 102, the tip 25.5 px
    // below the middle of its first segment, at (150, 325.5). Receding lane
    // 7: the tip 25.5 px above its second segment, at (470, 174.5).
    for (const QPoint &point :
         {QPoint(125, 313), QPoint(175, 313), QPoint(150, 325), QPoint(470, 175), QPoint(455, 187)})
        QVERIFY(hasColourNear(first, point, red));
    QVERIFY(!isTransparentAround(first, QRect(140, 240, 20, 20))); // label "5"
    for (const QRect &area :
         {QRect(140, 330, 20, 10), QRect(460, 305, 20, 10), QRect(290, 280, 120, 40)})
        QVERIFY(isTransparentAround(first, area));

    // A repeat, another source and another root element leave the overlay alone.
    sim.command("outputs");
    sim.command(outputsMessage("Stranger", {"000"}));
    sim.command("send <LTC source=\\\"CitiLogSim1\\\"><Outputs><StateVector>000</StateVector>"
                "</Outputs></LTC>");
    sim.command(outputsMessage("citilogsim1", {"011"}));
    const QImage second = images.waitForOverlay();
    QCOMPARE(images.nonNullCount(), 2);
    QVERIFY(hasColourNear(second, QPoint(150, 325), green));
    QVERIFY(hasColourNear(second, QPoint(470, 175), red));

    // A changing Outputs, then one of the wrong length: the overlay, then the message.
    sim.command(outputsMessage("CitiLogSim1", {"000", "0000"}));
    QVERIFY(sim.waitForLine("closed 1"));
    QCOMPARE(images.nonNullCount(), 4);
    QVERIFY(hasColourNear(images.at(images.count() - 2), QPoint(470, 175), green));
    QCOMPARE(images.last(), messageImage(frame, "Zones count not equals count in configuration"));
    QVERIFY(sim.waitForLine("connected 2", 3000));
    const qint64 away = sim.timeOf("connected 2") - sim.timeOf("closed 1");
    QVERIFY2(away >= 800 && away <= 2000, qPrintable(QString::number(away)));
    QVERIFY(sim.waitForLine("recv 2 " + enumRequest(*client), 1000));
}

void TestDetectorOverlay::drawnAtShownSize_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("shown"); // what the player tells; invalid: nothing
    QTest::addColumn<QByteArrayList>("outlines"); // sensors 1, 2, ...
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("unshown"); // the image once the player tells nothing
    QTest::addColumn<QPolygon>("greenAt");

    const QSize none;
    const QByteArray square = "100;100;200;100;200;200;100;200;";
    // Outlines anywhere in the int range, or with sides of no length, are
    // drawn (or clipped) without harm.
    QTest::newRow("extreme coordinates")
        << frame << none
        << QByteArrayList {"2147483647;-2147483648;-2147483648;2147483647;0;0;5;5;",
                           "10;10;10;10;10;10;10;10;", square}
        << frame << frame << QPolygon(QVector<QPoint> {QPoint(150, 100)});
    // The arrow of 1024..3072 runs from (2304, 2048) to its tip at (2816, 2048).
    QTest::newRow("frame larger than the player")
        << QSize(8192, 8192) << frame << QByteArrayList {"1024;1024;3072;1024;3072;3072;1024;3072;"}
        << frame << QSize(3840, 3840)
        << QPolygon(QVector<QPoint> {QPoint(160, 60), QPoint(80, 120), QPoint(200, 120)});
    QTest::newRow("frame smaller than the player")
        << QSize(320, 240) << QSize(1280, 960) << QByteArrayList {"40;30;120;30;120;90;40;90;"}
        << QSize(1280, 960) << QSize(320, 240)
        << QPolygon(QVector<QPoint> {QPoint(320, 120), QPoint(160, 240)});
    QTest::newRow("huge frame, player not laid out")
        << QSize(100000, 50000) << QSize(1920, 0)
        << QByteArrayList {"25000;12500;75000;12500;75000;37500;25000;37500;"} << QSize(3840, 1920)
        << QSize(3840, 1920) << QPolygon(QVector<QPoint> {QPoint(1920, 480)});
    QTest::newRow("player wider than the largest image")
        << frame << QSize(7680, 2880) << QByteArrayList {square} << QSize(3840, 1440) << frame
        << QPolygon(QVector<QPoint> {QPoint(900, 300)});
    QTest::newRow("player not laid out yet")
        << QSize(320, 240) << QSize(0, 480) << QByteArrayList {square} << QSize(320, 240)
        << QSize(320, 240) << QPolygon(QVector<QPoint> {QPoint(150, 100)});
}

// The overlay is drawn at the size the player shows it at, whatever frame
// the detector claims, and follows the player when it is resized.
void TestDetectorOverlay::drawnAtShownSize()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, shown);
    QFETCH(QByteArrayList, outlines);
    QFETCH(QSize, image);
    QFETCH(QSize, unshown);
    QFETCH(QPolygon, greenAt);

    QByteArray sensors = "Sensors\nCount\n";
    for (int i = 0; i < outlines.size(); ++i)
        sensors += "SENSOR " + QByteArray::number(i + 1) + '\n' + outlines.at(i) + "\n\n\n\n\n";
    FedClient fed;
    ImageCollector images(&fed.client);
    fed.client.setTargetSize(shown);
    fed.detector->deliver("id 1\r\n"
                          + block("gcam", "FrameW=" + QByteArray::number(frame.width())
                                              + "\nFrameH=" + QByteArray::number(frame.height()))
                          + "ge2 1=0,0,0,0,0\r\n" + block("gtrc", sensors));
    QCOMPARE(images.nonNullCount(), 1);
    QCOMPARE(images.last().size(), image);
    for (const QPoint &point : qAsConst(greenAt))
        QVERIFY2(hasColourNear(images.last(), point, green, 2),
                 qPrintable(QStringLiteral("%1, %2").arg(point.x()).arg(point.y())));

    // What is on show is drawn again at every new size, once.
    fed.client.setTargetSize(QSize(64, 48));
    QCOMPARE(images.nonNullCount(), 2);
    QCOMPARE(images.last().size(), QSize(64, 48));
    QVERIFY(!isTransparentAround(images.last(), images.last().rect()));
    fed.client.setTargetSize(QSize());
    QCOMPARE(images.last().size(), unshown);
    // And so is a message.
    fed.detector->deliver("sm data=off\r\n");
    fed.client.setTargetSize(QSize(200, 100));
    QCOMPARE(images.last(), messageImage(QSize(200, 100), "Invalid answer to evenet subscription"));
}

// Detectors that refuse, hang at any step, send garbage or more than a
// client may hold, or close the connection: the client shows why (any of
// `messages`, none when it has nothing to tell) at the frame size once known,
// drawing nothing while it is not, and is back in a full exchange once the
// detector behaves.
void TestDetectorOverlay::misbehavingDetectorsRecovered_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("mode"); // how the simulator misbehaves from the start
    QTest::addColumn<QByteArray>("after"); // `commands` go once this request has come
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QSize>("size");

    const QStringList tooMuch {"Received packet too big", "Receive buffer too big"};
    const QStringList nothing;
    const QByteArrayList none;
    // A line without end, or a message declared at the size limit followed by
    // more than fits beside it: however fast the client parses, it must stop.
    const QByteArray endless = "sendraw " + QByteArray(50000, 'x');
    const QByteArray atLimit = "sendraw \\xa0\\x86\\x01\\x00" + QByteArray(50000, 'x');
    QTest::newRow("trafficstream login refused")
        << trafficStream << "wrong-login" << QByteArray() << none << QStringList {"Login failed"}
        << unknownFrame;
    // Events before the login are no answer, and draw nothing.
    QTest::newRow("trafficstream silent at login")
        << trafficStream << "silent-login" << QByteArray("pass") << QByteArrayList {"event"}
        << QStringList {answerTimeout} << unknownFrame;
    QTest::newRow("trafficstream silent") << trafficStream << "silent" << QByteArray() << none
                                          << QStringList {answerTimeout} << unknownFrame;
    QTest::newRow("trafficstream garbage")
        << trafficStream << "garbage" << QByteArray() << none
        << QStringList {"Invalid data size in command 'gcam'"} << unknownFrame;
    QTest::newRow("trafficstream closes")
        << trafficStream << "drop" << QByteArray() << none << nothing << unknownFrame;
    QTest::newRow("trafficstream oversize")
        << trafficStream << "oversize" << QByteArray() << none << tooMuch << unknownFrame;
    QTest::newRow("trafficstream ge2 missing")
        << trafficStream << QString() << QByteArray() << QByteArrayList {"answer ge2 sm"}
        << QStringList {"Failed to parse 'ge2' answer"} << frame;
    QTest::newRow("trafficstream lines")
        << trafficStream << QString() << QByteArray()
        << QByteArrayList {"answer gtrc gtrc s=0\\r\\nhead\\nhead\\nSENSOR 4\\n1;1;"}
        << QStringList {"Invalid lines count for 'SENSOR 4'"} << frame;
    QTest::newRow("trafficstream subscription")
        << trafficStream << QString() << QByteArray() << QByteArrayList {"answer sm sm data=off"}
        << QStringList {"Invalid answer to evenet subscription"} << frame;
    QTest::newRow("trafficstream flood")
        << trafficStream << QString() << QByteArray("sm data=on")
        << QByteArrayList {endless, endless, endless} << tooMuch << frame;
    QTest::newRow("citilog silent") << citiLog << "silent" << QByteArray() << none
                                    << QStringList {answerTimeout} << unknownFrame;
    QTest::newRow("citilog closes")
        << citiLog << "drop" << QByteArray() << none << nothing << unknownFrame;
    QTest::newRow("citilog oversize") << citiLog << "oversize" << QByteArray() << none
                                      << QStringList {"Message size too big"} << unknownFrame;
    QTest::newRow("citilog garbage") << citiLog << QString() << QByteArray("ReqConfig")
                                     << QByteArrayList {"sendraw \\xff\\xff\\xff\\x7f<CTL>"}
                                     << QStringList {"Message size too big"} << frame;
    QTest::newRow("citilog flood")
        << citiLog << QString() << QByteArray("ReqConfig")
        << QByteArrayList {atLimit, atLimit, atLimit} << tooMuch << frame;
}

void TestDetectorOverlay::misbehavingDetectorsRecovered()
{
    QFETCH(QString, protocol);
    QFETCH(QString, mode);
    QFETCH(QByteArray, after);
    QFETCH(QByteArrayList, commands);
    QFETCH(QStringList, messages);
    QFETCH(QSize, size);

    SimulatorPeer sim;
    QVERIFY(sim.start(protocol, QByteArray(),
                      mode.isEmpty() ? QStringList() : QStringList {"--misbehave", mode}));
    std::unique_ptr<DetectorOverlay> client;
    if (protocol == trafficStream)
        client = makeClient<AxisTrafficStreamOverlay>(sim, 400, 200, 0);
    else
        client = makeClient<CitiLogOvelay>(sim, 400, 200);
    ImageCollector images(client.get());
    if (!after.isEmpty()) {
        client->start();
        QVERIFY(waitForRequest(sim, 1, after));
    }
    for (const QByteArray &command : qAsConst(commands))
        sim.command(command);
    client->start(); // already connected when `after` is given

    QVERIFY(sim.waitForLine("closed 1"));
    sim.command("fail none");
    for (const QByteArray &command : qAsConst(commands)) {
        if (command.startsWith("answer "))
            sim.command(command.left(command.indexOf(' ', 7)));
    }
    QVERIFY(waitForRequest(sim, 2, protocol == trafficStream ? "sm data=on" : "ReqConfig"));

    // What the first connection showed, up to the reset before the second.
    QList<QImage> shown;
    for (int i = 1; i < images.count() && !images.at(i).isNull(); ++i)
        shown.append(images.at(i));
    QCOMPARE(shown.isEmpty(), messages.isEmpty());
    QVERIFY(size != unknownFrame || shown.size() <= 1);
    QVERIFY(messages.isEmpty()
            || std::any_of(messages.cbegin(), messages.cend(), [&](const QString &text) {
                   return shown.constLast() == messageImage(size, text);
               }));
}

// The simulator itself, given what a careless script or a hostile client
// gives it: arguments out of range end it at once with a reason and exit
// status 2; clients that send more than it may hold, or announce it, are
// cut off, and it goes on serving.
void TestDetectorOverlay::simulatorRefusesHostileInput_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("clientBytes");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("refusal"); // on stderr when it stops, else on stdout

    const QByteArray none;
    QTest::newRow("port out of range")
        << trafficStream << QStringList {"--port", "70000"} << none << none << "--port";
    QTest::newRow("negative run time")
        << trafficStream << QStringList {"--max-seconds", "-5"} << none << none << "--max-seconds";
    QTest::newRow("run time no number")
        << citiLog << QStringList {"--max-seconds", "abc"} << none << none << "--max-seconds";
    QTest::newRow("layout a device")
        << citiLog << QStringList {"--layout", "/dev/zero"} << none << none << "cannot read layout";
    QTest::newRow("line without end")
        << trafficStream << QStringList() << QByteArray(150000, 'x') << none << "overflow 1";
    QByteArray twoGigabytes(4, '\0');
    qToLittleEndian<qint32>(0x7fffffff, twoGigabytes.data());
    QTest::newRow("2-GB message") << citiLog << QStringList() << twoGigabytes + "<CTL>" << none
                                  << "overflow 1";
    QTest::newRow("2-GB padding") << trafficStream << QStringList() << none
                                  << QByteArray("padcam 2147483647") << "refused padcam";
}

void TestDetectorOverlay::simulatorRefusesHostileInput()
{
    QFETCH(QString, protocol);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, clientBytes);
    QFETCH(QByteArray, command);
    QFETCH(QString, refusal);

    if (!arguments.isEmpty()) {
        QProcess sim;
        sim.start(SimulatorPeer::program(),
                  QStringList {"--protocol", protocol, "--max-seconds", "30"} + arguments);
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 2);
        QVERIFY(sim.readAllStandardError().contains(refusal.toUtf8()));
        return;
    }

    SimulatorPeer sim;
    QVERIFY(sim.start(protocol));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(client.waitForConnected(5000));
    client.write(clientBytes);
    if (!command.isEmpty())
        sim.command(command);
    QVERIFY(sim.waitForLine(refusal));
    // Still serving.
    sim.command("fail none");
    QVERIFY(sim.waitForLine(QStringLiteral("mode none")));
    QVERIFY(sim.lines(QStringLiteral("recv")).isEmpty());
}

// The demo camera of run-demo.sh: players get its stream over TCP only (UDP
// and TCP players on its one shared stream made GStreamer's server abort),
// and when its server dies all the same, it is back on the same port.
void TestDetectorOverlay::demoCameraOutlivesItsServer()
{
    PeerProcess camera;
    QVERIFY(camera.startReportingPort(
        TestSupport::systemPython(),
        {TestSupport::sourcePath(QStringLiteral("sim/rtsp-camera.py")), QStringLiteral("--port"),
         QStringLiteral("0"), QStringLiteral("--max-seconds"), QStringLiteral("60")},
        QRegularExpression(QStringLiteral("^listening on (\\d+)"))));
    const quint16 port = camera.port();
    // A stream just left by its last player may refuse the next one for a moment.
    const auto serves = [port] {
        return TestSupport::waitUntil(
            [port] { return rtspSetup(port, "RTP/AVP/TCP;unicast;interleaved=0-1") == 200; },
            10000);
    };
    QCOMPARE(rtspSetup(port, "RTP/AVP;unicast;client_port=40000-40001"), 461);
    QVERIFY(serves());

    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(camera.pid()));
    QVERIFY(children.open(QIODevice::ReadOnly));
    const qint64 server = children.readAll().trimmed().toLongLong();
    QVERIFY(server > 0);
    QCOMPARE(::kill(pid_t(server), SIGABRT), 0);
    QByteArray log;
    QVERIFY(TestSupport::waitUntil(
        [&] { return (log += camera.output()).contains("starting it again"); }, 10000));
    QVERIFY(serves());
}

QTEST_MAIN(TestDetectorOverlay)
#include "tst_detectoroverlay.moc"
