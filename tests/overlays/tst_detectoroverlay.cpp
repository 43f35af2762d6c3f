#include "overlays/axistrafficstreamoverlay.h"
#include "overlays/bufferdetectortransport.h"
#include "overlays/citilogovelay.h"
#include "overlays/tcpdetectortransport.h"

#include "imagecollector.h"
#include "simulatorpeer.h"
#include "testsupport.h"

#include <QTest>

namespace {

const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QString trafficStream = QStringLiteral("trafficstream");
const QString citiLog = QStringLiteral("citilog");

// Shorter than the detectors' own, so that a test waits a second where the
// clients would wait ten or twenty; the clients treat them alike.
AxisTrafficStreamOverlay::Timings quickTrafficStream(qint64 answerMs = 3000, int reconnectMs = 1000)
{
    AxisTrafficStreamOverlay::Timings timings;
    timings.connection.reconnectDelay = reconnectMs;
    timings.protocol.keepAliveInterval = 1500;
    timings.protocol.answerTimeout = answerMs;
    timings.protocol.loginTimeout = answerMs;
    return timings;
}

CitiLogOvelay::Timings quickCitiLog(qint64 answerMs = 3000, int reconnectMs = 1000)
{
    CitiLogOvelay::Timings timings;
    timings.connection.reconnectDelay = reconnectMs;
    timings.protocol.answerTimeout = answerMs;
    return timings;
}

QByteArray outputsMessage(const QByteArray &source, const QByteArrayList &vectors)
{
    QByteArray text = "<CTL source=\\\"" + source + "\\\">";
    for (const QByteArray &vector : vectors)
        text += "<Outputs><StateVector>" + vector + "</StateVector></Outputs>";
    return "send " + text + "</CTL>";
}

QString enumRequest(const CitiLogOvelay &client, const QString &dest = QString())
{
    return "<CTL source=\"" + client.ownId() + "\" dest=\"" + dest + "\"><ReqAnaEnum/></CTL>";
}

// Enumeration is done and the configuration asked for.
bool configurationRequested(SimulatorPeer &sim, const CitiLogOvelay &client)
{
    return sim.waitForLine("recv 1 <CTL source=\"" + client.ownId()
                           + "\" dest=\"CITILOGSIM1\"><ReqConfig/></CTL>");
}

// A rectangle whose arrow is easy to find, a triangle and a square.
const QByteArray shapesLayout = R"({
    "sensors": [
        {"id": 7, "points": [[100, 100], [300, 100], [300, 200], [100, 200]]},
        {"id": 8, "points": [[400, 300], [500, 300], [450, 400]], "active": true},
        {"id": 9, "points": [[400, 100], [500, 100], [500, 200], [400, 200]]}
    ]
})";

QByteArray block(const QByteArray &command, const QByteArray &data)
{
    return command + " s=" + QByteArray::number(data.size()) + "\r\n" + data + "\r\n";
}

// A client fed by the test instead of a detector: no network, no waiting.
class FedClient : public AxisTrafficStreamOverlay
{
public:
    FedClient()
        : FedClient(new BufferDetectorTransport)
    { }

    void feed(const QByteArray &bytes) { m_detector->deliver(bytes); }

    using DetectorOverlay::showMessage;

private:
    explicit FedClient(BufferDetectorTransport *detector)
        : AxisTrafficStreamOverlay(nullptr, QStringLiteral("root:pass@127.0.0.1:9"),
                                   std::unique_ptr<DetectorTransport>(detector), noPause())
        , m_detector(detector)
    {
        start();
    }

    static Timings noPause()
    {
        Timings timings;
        timings.passwordDelay = 0;
        return timings;
    }

    BufferDetectorTransport *m_detector;
};

} // namespace

// The detector clients against the simulators, each through its whole
// exchange, its drawing and its failures; the protocols' own cases are in
// their unit tests, faults of every kind in tst_detectorfaults.
class TestDetectorOverlay : public QObject
{
    Q_OBJECT

private slots:
    void trafficStreamExchange();
    void trafficStreamDrawing();
    void drawnAtShownSize_data();
    void drawnAtShownSize();
    void trafficStreamFailures_data();
    void trafficStreamFailures();
    void receiveLimitAtExactly100000();
    void silentDetectorsTimeOut();
    void citiLogExchange();
    void citiLogDrawing();
};

// Login, the questions, live states, the keep-alive after a quiet spell,
// and a reconnection after an answer it cannot take.
void TestDetectorOverlay::trafficStreamExchange()
{
    SimulatorPeer sim;
    QVERIFY(sim.start(trafficStream));
    const AxisTrafficStreamOverlay::Timings timings = quickTrafficStream();
    AxisTrafficStreamOverlay client(nullptr, sim.url(), std::make_unique<TcpDetectorTransport>(),
                                    timings);
    ImageCollector images(&client);
    client.start();
    QVERIFY(images.last().isNull()); // the reset before connecting
    QCOMPARE(images.count(), 1);

    const QImage first = images.waitForOverlay();
    QCOMPARE(first.size(), QSize(640, 480));
    QVERIFY(sim.waitForLine("recv 1 sm data=on"));
    QStringList received;
    for (const QString &line : sim.lines(QStringLiteral("recv 1 ")))
        received.append(line.mid(7));
    QCOMPARE(received, QStringList({"root", "pass", "gcam", "ge2", "gtrc", "sm data=on"}));
    const qint64 passwordDelay = sim.timeOf("recv 1 pass") - sim.timeOf("recv 1 root");
    QVERIFY2(passwordDelay >= 150 && passwordDelay < 1000,
             qPrintable(QString::number(passwordDelay)));

    // Sensor 2's left side runs from (180, 240) to (170, 440).
    QVERIFY(ImageCollector::hasColourNear(first, QPoint(175, 340), green));
    QVERIFY(!ImageCollector::hasColourNear(first, QPoint(175, 340), red));
    sim.command("set 2 1");
    const QImage changed = images.waitForOverlay();
    QVERIFY(ImageCollector::hasColourNear(changed, QPoint(175, 340), red));
    QVERIFY(ImageCollector::hasColourNear(changed, QPoint(45, 340), green));

    // A state line whose third item is broken: the first two apply, the rest go.
    sim.command("send ge 1=1,0,0,0,0 3=0,0,0,0,0 4");
    const QImage partial = images.waitForOverlay();
    QVERIFY(ImageCollector::hasColourNear(partial, QPoint(45, 340), red));
    QVERIFY(ImageCollector::hasColourNear(partial, QPoint(475, 340), green));
    QVERIFY(ImageCollector::isTransparentAround(partial, QRect(170, 335, 10, 10)));
    QVERIFY(ImageCollector::isTransparentAround(partial, QRect(590, 335, 10, 10)));

    // The keep-alive at the first tick past the quiet spell after the last
    // command; an answer to it that makes no sense ends the connection, and
    // the client comes back after the reconnection delay.
    sim.command("answer id nope");
    const qint64 interval = timings.protocol.keepAliveInterval;
    QVERIFY(sim.waitForLine("recv 1 id", int(interval) + 5000));
    const qint64 quietFor = sim.timeOf("recv 1 id") - sim.timeOf("recv 1 sm data=on");
    QVERIFY2(quietFor >= interval - 100 && quietFor <= interval + 1600,
             qPrintable(QString::number(quietFor)));
    QVERIFY(sim.waitForLine("closed 1"));
    QCOMPARE(images.last(),
             ImageCollector::messageImage(QSize(640, 480), "Invalid answer to 'id' command"));
    QVERIFY(sim.waitForLine("connected 2", 3000));
    const qint64 away = sim.timeOf("connected 2") - sim.timeOf("closed 1");
    QVERIFY2(away >= 800 && away <= 2000, qPrintable(QString::number(away)));
}

// A rectangle's outline, arrow and label; a triangle is not drawn at all.
void TestDetectorOverlay::trafficStreamDrawing()
{
    SimulatorPeer sim;
    QVERIFY(sim.start(trafficStream, shapesLayout));
    sim.command("answer gcam gcam s=0\\r\\nFrameW=640\\nFrameH=480");
    AxisTrafficStreamOverlay client(nullptr, sim.url());
    ImageCollector images(&client);
    client.start();
    const QImage image = images.waitForOverlay();
    QCOMPARE(image.size(), QSize(640, 480));

    // Rectangle 7 (not active): outline, label "7" in the middle of its box,
    // and an arrow along its top side with the tip at (275, 150), a shaft
    // back to (225, 150) and barbs to (250, 150 +- 12).
    QVERIFY(ImageCollector::hasColourNear(image, QPoint(200, 100), green, 1));
    QVERIFY(ImageCollector::hasColourNear(image, QPoint(300, 150), green, 1));
    QVERIFY(!ImageCollector::isTransparentAround(image, QRect(195, 143, 10, 14)));
    QVERIFY(ImageCollector::hasColourNear(image, QPoint(250, 150), green, 1));
    QVERIFY(ImageCollector::hasColourNear(image, QPoint(262, 156), green, 1));
    QVERIFY(ImageCollector::hasColourNear(image, QPoint(262, 144), green, 1));
    QVERIFY(ImageCollector::isTransparentAround(image, QRect(212, 140, 8, 20)));
    QVERIFY(ImageCollector::isTransparentAround(image, QRect(280, 140, 15, 20)));
    // The triangle is not drawn at all; nothing is filled.
    QVERIFY(ImageCollector::isTransparentAround(image, QRect(395, 295, 110, 110)));
    QVERIFY(ImageCollector::isTransparentAround(image, QRect(110, 110, 60, 20)));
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
        << QSize(640, 480) << none
        << QByteArrayList {"2147483647;-2147483648;-2147483648;2147483647;0;0;5;5;",
                           "10;10;10;10;10;10;10;10;", square}
        << QSize(640, 480) << QSize(640, 480) << QPolygon(QVector<QPoint> {QPoint(150, 100)});
    // The arrow of 1024..3072 runs from (2304, 2048) to its tip at (2816, 2048).
    QTest::newRow("frame larger than the player")
        << QSize(8192, 8192) << QSize(640, 480)
        << QByteArrayList {"1024;1024;3072;1024;3072;3072;1024;3072;"} << QSize(640, 480)
        << QSize(3840, 3840)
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
        << QSize(640, 480) << QSize(7680, 2880) << QByteArrayList {square} << QSize(3840, 1440)
        << QSize(640, 480) << QPolygon(QVector<QPoint> {QPoint(900, 300)});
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
    FedClient client;
    ImageCollector images(&client);
    client.setTargetSize(shown);
    client.feed("id 1\r\n"
                + block("gcam", "FrameW=" + QByteArray::number(frame.width())
                                    + "\nFrameH=" + QByteArray::number(frame.height()))
                + "ge2 1=0,0,0,0,0\r\n" + block("gtrc", sensors));
    QCOMPARE(images.nonNullCount(), 1);
    QCOMPARE(images.last().size(), image);
    for (const QPoint &point : qAsConst(greenAt))
        QVERIFY2(ImageCollector::hasColourNear(images.last(), point, green),
                 qPrintable(QStringLiteral("%1, %2").arg(point.x()).arg(point.y())));

    // What is on show is drawn again at every new size, once.
    client.setTargetSize(QSize(64, 48));
    QCOMPARE(images.nonNullCount(), 2);
    QCOMPARE(images.last().size(), QSize(64, 48));
    QVERIFY(!ImageCollector::isTransparentAround(images.last(), images.last().rect()));
    client.setTargetSize(QSize());
    QCOMPARE(images.last().size(), unshown);
    client.showMessage(QStringLiteral("Login failed"));
    client.setTargetSize(QSize(200, 100));
    QCOMPARE(images.last(), ImageCollector::messageImage(QSize(200, 100), "Login failed"));
}

// The failures of the exchange that only the client sees whole, each
// ending in its message, drawn at the frame size once known, and in a
// closed connection; bad addresses, before any connection.
void TestDetectorOverlay::trafficStreamFailures_data()
{
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QString>("address"); // %1: the simulator's port
    QTest::addColumn<QString>("message");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("connects");

    const QSize unknown(300, 300);
    const QSize frame(640, 480);
    const QString url = QStringLiteral("tcp://root:pass@127.0.0.1:%1/");
    QTest::newRow("login") << QByteArrayList {"fail wrong-login"} << url << "Login failed"
                           << unknown << true;
    QTest::newRow("ge2 missing") << QByteArrayList {"answer ge2 sm"} << url
                                 << "Failed to parse 'ge2' answer" << frame << true;
    QTest::newRow("lines")
        << QByteArrayList {"answer gtrc gtrc s=0\\r\\nhead\\nhead\\nSENSOR 4\\n1;1;"} << url
        << "Invalid lines count for 'SENSOR 4'" << frame << true;
    // As integrators type the address: host and port, no scheme.
    QTest::newRow("subscription") << QByteArrayList {"answer sm sm data=off"}
                                  << "root:pass@127.0.0.1:%1"
                                  << "Invalid answer to evenet subscription" << frame << true;
    QTest::newRow("no port") << QByteArrayList() << "tcp://root:pass@127.0.0.1/"
                             << "No port in detector address" << unknown << false;
    QTest::newRow("line break in password")
        << QByteArrayList() << "tcp://root:pass%0D%0Agcam@127.0.0.1:%1/"
        << "Control characters in detector user name or password" << unknown << false;
}

void TestDetectorOverlay::trafficStreamFailures()
{
    QFETCH(QByteArrayList, commands);
    QFETCH(QString, address);
    QFETCH(QString, message);
    QFETCH(QSize, size);
    QFETCH(bool, connects);

    SimulatorPeer sim;
    QVERIFY(sim.start(trafficStream));
    for (const QByteArray &command : qAsConst(commands))
        sim.command(command);
    // Not arg(): percent-encoded bytes look like its place markers.
    AxisTrafficStreamOverlay client(
        nullptr, QString(address).replace(QLatin1String("%1"), QString::number(sim.port())));
    ImageCollector images(&client);
    client.start();

    const QImage expected = ImageCollector::messageImage(size, message);
    QVERIFY(TestSupport::waitUntil([&] { return images.last() == expected; }, 4000));
    if (connects) {
        QVERIFY(sim.waitForLine("closed 1"));
    } else {
        QTest::qWait(200);
        QVERIFY(sim.lines("connected").isEmpty());
    }
}

void TestDetectorOverlay::receiveLimitAtExactly100000()
{
    // "gcam s=N" and CR LF come first, then the block and its CR LF: with
    // N = 99998 the buffer holds exactly 100000 bytes at most.
    for (const int padding : {99998, 99999}) {
        SimulatorPeer sim;
        QVERIFY(sim.start(trafficStream));
        sim.command("padcam " + QByteArray::number(padding));
        AxisTrafficStreamOverlay client(nullptr, sim.url());
        ImageCollector images(&client);
        client.start();
        const QImage image = images.waitForOverlay();
        if (padding == 99998) {
            QCOMPARE(image.size(), QSize(640, 480));
            QVERIFY(sim.waitForLine("recv 1 sm data=on"));
        } else {
            QCOMPARE(image.size(), QSize(300, 300));
            QVERIFY(
                image == ImageCollector::messageImage(image.size(), "Receive buffer too big")
                || image == ImageCollector::messageImage(image.size(), "Received packet too big"));
            QVERIFY(sim.waitForLine("closed 1"));
        }
    }
}

// Detectors that take the connection and never answer are given the
// deadline of an answer; traffic-stream events before the login draw
// nothing while the frame size is unknown.
void TestDetectorOverlay::silentDetectorsTimeOut()
{
    SimulatorPeer trafficSim;
    QVERIFY(trafficSim.start(trafficStream, QByteArray(), {"--misbehave", "silent-login"}));
    SimulatorPeer citiLogSim;
    QVERIFY(citiLogSim.start(citiLog, QByteArray(), {"--misbehave", "silent"}));
    AxisTrafficStreamOverlay traffic(nullptr, trafficSim.url(),
                                     std::make_unique<TcpDetectorTransport>(),
                                     quickTrafficStream(1000, 60000));
    ImageCollector trafficImages(&traffic);
    CitiLogOvelay citi(nullptr, citiLogSim.url(QString()), std::make_unique<TcpDetectorTransport>(),
                       quickCitiLog(1000, 60000));
    ImageCollector citiImages(&citi);
    traffic.start();
    citi.start();
    QVERIFY(trafficSim.waitForLine("recv 1 pass"));
    trafficSim.command("event");
    QVERIFY(trafficSim.waitForLine("event ge "));
    QVERIFY(trafficSim.waitForLine("closed 1", 4000));
    QVERIFY(citiLogSim.waitForLine("closed 1", 4000));

    const QImage timeout = ImageCollector::messageImage(QSize(300, 300), "Command answer timeot");
    QCOMPARE(trafficImages.nonNullCount(), 1);
    QCOMPARE(trafficImages.last(), timeout);
    const qint64 waited = trafficSim.timeOf("closed 1") - trafficSim.timeOf("recv 1 pass");
    QVERIFY2(waited >= 900 && waited <= 2500, qPrintable(QString::number(waited)));
    QCOMPARE(trafficSim.lines("recv 1").size(), 2);
    QCOMPARE(citiImages.count(), 2);
    QCOMPARE(citiImages.last(), timeout);
    const qint64 after = citiImages.timeOf(1) - citiImages.timeOf(0);
    QVERIFY2(after >= 900 && after <= 2300, qPrintable(QString::number(after)));
}

// Enumeration, configuration, states from the right source only, a state
// vector of the wrong length, and a reconnection under the same identifier.
void TestDetectorOverlay::citiLogExchange()
{
    SimulatorPeer sim;
    QVERIFY(sim.start(citiLog));
    CitiLogOvelay client(nullptr, sim.url(QString()), std::make_unique<TcpDetectorTransport>(),
                         quickCitiLog());
    ImageCollector images(&client);
    client.start();

    QVERIFY(configurationRequested(sim, client));
    QCOMPARE(sim.lines("recv 1 ").constFirst(), "recv 1 " + enumRequest(client));
    QTest::qWait(200);
    QCOMPARE(images.count(), 1); // the reset; nothing until a zone changes
    QVERIFY(images.last().isNull());

    sim.command("set 1 1");
    const QImage first = images.waitForOverlay();
    QCOMPARE(first.size(), QSize(640, 480));
    // Lane 2's entry line runs from (170, 430) to (290, 430); lane 1's from 40 to 150.
    QVERIFY(ImageCollector::hasColourNear(first, QPoint(230, 430), red));
    QVERIFY(ImageCollector::hasColourNear(first, QPoint(95, 430), green));

    // A repeat, another source and another root element leave the overlay alone.
    sim.command("outputs");
    sim.command(outputsMessage("Stranger", {"1111"}));
    sim.command(
        "send <LTC "
        "source=\\\"CitiLogSim1\\\"><Outputs><StateVector>1111</StateVector></Outputs></LTC>");
    sim.command(outputsMessage("citilogsim1", {"1100"}));
    const QImage second = images.waitForOverlay();
    QCOMPARE(images.nonNullCount(), 2);
    QVERIFY(ImageCollector::hasColourNear(second, QPoint(95, 430), red));
    QVERIFY(ImageCollector::hasColourNear(second, QPoint(410, 430), green));

    // A changing Outputs, then one of the wrong length: the overlay, then the message.
    sim.command(outputsMessage("CitiLogSim1", {"0000", "00000"}));
    QVERIFY(sim.waitForLine("closed 1"));
    QCOMPARE(images.nonNullCount(), 4);
    QVERIFY(ImageCollector::hasColourNear(images.at(images.count() - 2), QPoint(95, 430), green));
    QCOMPARE(images.last(), ImageCollector::messageImage(
                                QSize(640, 480), "Zones count not equals count in configuration"));
    QVERIFY(sim.waitForLine("connected 2", 3000));
    const qint64 away = sim.timeOf("connected 2") - sim.timeOf("closed 1");
    QVERIFY2(away >= 800 && away <= 2000, qPrintable(QString::number(away)));
    QVERIFY(sim.waitForLine("recv 2 " + enumRequest(client), 1000));
}

// Chevrons of approaching and receding lanes; a lane of one segment counts
// in the state vector but is not drawn. Without a frame size nothing is
// drawn, and a message goes to 300 x 300.
void TestDetectorOverlay::citiLogDrawing()
{
    SimulatorPeer sim;
    QVERIFY(sim.start(citiLog, R"({"lanes": [
        {"id": 5, "segments": [[100, 300, 200, 300], [120, 200, 180, 200]]},
        {"id": 6, "segments": [[300, 300, 400, 300]]},
        {"id": 7, "direction": "RECEDING", "segments": [[420, 300, 520, 300], [440, 200, 500, 200]]}
    ]})"));
    CitiLogOvelay client(nullptr, sim.url(QString()));
    ImageCollector images(&client);
    client.start();
    QVERIFY(configurationRequested(sim, client));
    sim.command("states 111");
    const QImage image = images.waitForOverlay();

    // Approaching lane 5: D = |(100,300)-(120,200)| = 102, the tip 25.5 px
    // below the middle of its first segment, at (150, 325.5).
    QVERIFY(ImageCollector::hasColourNear(image, QPoint(125, 313), red, 1));
    QVERIFY(ImageCollector::hasColourNear(image, QPoint(175, 313), red, 1));
    QVERIFY(ImageCollector::hasColourNear(image, QPoint(150, 325), red, 1));
    QVERIFY(ImageCollector::isTransparentAround(image, QRect(140, 330, 20, 10)));
    QVERIFY(!ImageCollector::isTransparentAround(image, QRect(140, 240, 20, 20))); // label "5"
    // Receding lane 7: the tip 25.5 px above its second segment, at (470, 174.5).
    QVERIFY(ImageCollector::hasColourNear(image, QPoint(470, 175), red, 1));
    QVERIFY(ImageCollector::hasColourNear(image, QPoint(455, 187), red, 1));
    QVERIFY(ImageCollector::isTransparentAround(image, QRect(460, 305, 20, 10)));
    // Lane 6 has two points only.
    QVERIFY(ImageCollector::isTransparentAround(image, QRect(290, 280, 120, 40)));

    SimulatorPeer frameless;
    QVERIFY(frameless.start(citiLog, R"({"frame": null})"));
    CitiLogOvelay blind(nullptr, frameless.url(QString()));
    ImageCollector blindImages(&blind);
    blind.start();
    QVERIFY(configurationRequested(frameless, blind));
    frameless.command("states 1010");
    QVERIFY(frameless.waitForLine("outputs "));
    QTest::qWait(300);
    QCOMPARE(blindImages.nonNullCount(), 0);
    frameless.command("fail wrong-length");
    frameless.command("states 1111");
    QVERIFY(frameless.waitForLine("closed 1"));
    QCOMPARE(blindImages.last(),
             ImageCollector::messageImage(QSize(300, 300),
                                          "Zones count not equals count in configuration"));
}

QTEST_MAIN(TestDetectorOverlay)
#include "tst_detectoroverlay.moc"
