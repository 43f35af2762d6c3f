#include "overlays/axistrafficstreamoverlay.h"
#include "overlays/bufferdetectortransport.h"

#include "imagecollector.h"
#include "simulatorpeer.h"
#include "testsupport.h"

#include <QTest>

namespace {

const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QString trafficStream = QStringLiteral("trafficstream");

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

class TestAxisTrafficStreamOverlay : public QObject
{
    Q_OBJECT

private slots:
    void exchangeAndLiveStates();
    void outlinesArrowsAndLabels();
    void drawnAtShownSize_data();
    void drawnAtShownSize();
    void failureMessages_data();
    void failureMessages();
    void receiveLimitAtExactly100000();
    void silentLoginTimesOut();
};

void TestAxisTrafficStreamOverlay::exchangeAndLiveStates()
{
    SimulatorPeer sim;
    QVERIFY(sim.start(trafficStream));
    AxisTrafficStreamOverlay client(nullptr, sim.url());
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
    QVERIFY2(
        passwordDelay >= 150 && passwordDelay < 1000, qPrintable(QString::number(passwordDelay)));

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
    QCOMPARE(sim.lines("closed").size(), 0);
}

void TestAxisTrafficStreamOverlay::outlinesArrowsAndLabels()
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

void TestAxisTrafficStreamOverlay::drawnAtShownSize_data()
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
        << QByteArrayList {"25000;12500;75000;12500;75000;37500;25000;37500;"}
        << QSize(3840, 1920) << QSize(3840, 1920) << QPolygon(QVector<QPoint> {QPoint(1920, 480)});
    QTest::newRow("player wider than the largest image")
        << QSize(640, 480) << QSize(7680, 2880) << QByteArrayList {square} << QSize(3840, 1440)
        << QSize(640, 480) << QPolygon(QVector<QPoint> {QPoint(900, 300)});
    QTest::newRow("player not laid out yet")
        << QSize(320, 240) << QSize(0, 480) << QByteArrayList {square} << QSize(320, 240)
        << QSize(320, 240) << QPolygon(QVector<QPoint> {QPoint(150, 100)});
}

// The overlay is drawn at the size the player shows it at, whatever frame
// the detector claims, and follows the player when it is resized.
void TestAxisTrafficStreamOverlay::drawnAtShownSize()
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
                + block("gcam",
                        "FrameW=" + QByteArray::number(frame.width()) + "\nFrameH="
                            + QByteArray::number(frame.height()))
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

// One failure of each stage of the exchange; the parser's other messages are
// in tst_trafficstreamprotocol, and the receive limits below. Addresses
// that must not be connected to are refused before any connection.
void TestAxisTrafficStreamOverlay::failureMessages_data()
{
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<QString>("address"); // %1: the simulator's port
    QTest::addColumn<QString>("message");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("connects");

    const QSize unknown(300, 300);
    const QSize frame(640, 480);
    const QByteArray none;
    const QString url = QStringLiteral("tcp://root:pass@127.0.0.1:%1/");
    QTest::newRow("login") << QByteArrayList {"fail wrong-login"} << none << url << "Login failed"
                           << unknown << true;
    QTest::newRow("garbage") << QByteArrayList {"fail garbage"} << none << url
                             << "Invalid data size in command 'gcam'" << unknown << true;
    QTest::newRow("no frame") << QByteArrayList() << QByteArray(R"({"frame": null})") << url
                              << "No frame size in answer" << unknown << true;
    QTest::newRow("ge2 missing") << QByteArrayList {"answer ge2 sm"} << none << url
                                 << "Failed to parse 'ge2' answer" << frame << true;
    QTest::newRow("lines")
        << QByteArrayList {"answer gtrc gtrc s=0\\r\\nhead\\nhead\\nSENSOR 4\\n1;1;"} << none
        << url << "Invalid lines count for 'SENSOR 4'" << frame << true;
    // As integrators type the address: host and port, no scheme.
    QTest::newRow("subscription") << QByteArrayList {"answer sm sm data=off"} << none
                                  << "root:pass@127.0.0.1:%1"
                                  << "Invalid answer to evenet subscription" << frame << true;
    QTest::newRow("deadline") << QByteArrayList {"fail silent"} << none << url
                              << "Command answer timeot" << unknown << true;
    QTest::newRow("no port") << QByteArrayList() << none << "tcp://root:pass@127.0.0.1/"
                             << "No port in detector address" << unknown << false;
    QTest::newRow("line break in password")
        << QByteArrayList() << none << "tcp://root:pass%0D%0Agcam@127.0.0.1:%1/"
        << "Control characters in detector user name or password" << unknown << false;
}

// Every failure ends in its message, drawn at the frame size once known,
// and in a closed connection; bad input, before any connection.
void TestAxisTrafficStreamOverlay::failureMessages()
{
    QFETCH(QByteArrayList, commands);
    QFETCH(QByteArray, layout);
    QFETCH(QString, address);
    QFETCH(QString, message);
    QFETCH(QSize, size);
    QFETCH(bool, connects);

    SimulatorPeer sim;
    QVERIFY(sim.start(trafficStream, layout));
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

void TestAxisTrafficStreamOverlay::receiveLimitAtExactly100000()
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
            QVERIFY(image == ImageCollector::messageImage(image.size(), "Receive buffer too big")
                || image == ImageCollector::messageImage(image.size(), "Received packet too big"));
            QVERIFY(sim.waitForLine("closed 1"));
        }
    }
}

// A detector that takes the connection and never answers the login is
// given the deadline of an answer; events before the login draw nothing
// while the frame size is unknown.
void TestAxisTrafficStreamOverlay::silentLoginTimesOut()
{
    SimulatorPeer sim;
    QVERIFY(sim.start(trafficStream, QByteArray(), {"--misbehave", "silent-login"}));
    AxisTrafficStreamOverlay client(nullptr, sim.url());
    ImageCollector images(&client);
    client.start();
    QVERIFY(sim.waitForLine("recv 1 pass"));
    sim.command("event");
    QVERIFY(sim.waitForLine("event ge "));
    QVERIFY(sim.waitForLine("closed 1", 6000));
    QCOMPARE(images.nonNullCount(), 1);
    QCOMPARE(images.last(), ImageCollector::messageImage(QSize(300, 300), "Command answer timeot"));
    const qint64 waited = sim.timeOf("closed 1") - sim.timeOf("recv 1 pass");
    QVERIFY2(waited >= 2900 && waited <= 4500, qPrintable(QString::number(waited)));
    QCOMPARE(sim.lines("recv").size(), 2);
}

QTEST_MAIN(TestAxisTrafficStreamOverlay)
#include "tst_axistrafficstreamoverlay.moc"
