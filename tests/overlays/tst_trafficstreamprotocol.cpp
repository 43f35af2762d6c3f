#include "overlays/detectoraddress.h"
#include "overlays/trafficstreamprotocol.h"

#include <QTest>

// The exchange, live states, "gcam s=0", the receive limits and one failure
// per stage are checked against the simulator (tst_detectoroverlay);
// here the framing at every split point, the parser's other messages and the
// timing decisions that would take long on a socket.
namespace {

// What the protocol asked for while handling some input, as the client
// would carry it out: everything up to and including the first error.
struct Outcome
{
    QByteArrayList sent;
    int redraws = 0;
    QString error;
};

void feed(TrafficStreamProtocol &protocol, const QByteArray &bytes, Outcome &outcome,
          qint64 now = 0)
{
    protocol.append(bytes);
    while (const auto reaction = protocol.handleNext(now)) {
        outcome.sent += reaction->send;
        outcome.redraws += reaction->redraw ? 1 : 0;
        if (!reaction->error.isEmpty()) {
            outcome.error = reaction->error;
            return;
        }
    }
}

QByteArray block(const QByteArray &command, const QByteArray &data)
{
    return command + " s=" + QByteArray::number(data.size()) + "\r\n" + data + "\r\n";
}

const QByteArray cameraData = "Camera=x\nFrameW=640\n  FrameH=480 \r\nFps=25\n";
const QByteArray sensorData = "Sensors\nSENSOR 99\n"
                              "SENSOR 1\n10;20;110;20;110;80;10;80;\na\nb\nc\nd\n"
                              "SENSOR 2\n200;20;300;20;300;80;200;80;7\na\nb\nc\nd";

// Everything a detector says from the login answer to the subscription.
QByteArray exchange(const QByteArray &sensors = sensorData)
{
    return "id 1\r\n" + block("gcam", cameraData) + "ge2 1=0,0,0,0,0 2=1,0,0,0,0\r\n"
           + block("gtrc", sensors) + "sm data=on\r\n";
}

TrafficStreamProtocol loggedInProtocol()
{
    TrafficStreamProtocol protocol;
    protocol.loginSent(0);
    return protocol;
}

} // namespace

class TestTrafficStreamProtocol : public QObject
{
    Q_OBJECT

private slots:
    void splitAtEveryPosition_data();
    void splitAtEveryPosition();
    void failures_data();
    void failures();
    void stateLines();
    void sensorDataLayout();
    void answerDeadline_data();
    void answerDeadline();
    void keepAlive();
    void addresses_data();
    void addresses();
};

void TestTrafficStreamProtocol::splitAtEveryPosition_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("exchange") << exchange() + "ge 1=1,0,0,0,0 2=0,0,0,0,0\r\n";
    QTest::newRow("events between answers")
        << "ge 2=1,0,0,0,0\r\nid\r\n" + block("gcam", cameraData) + "ge 5=1,0,0,0,0\r\n"
               + "ge2 1=1,0,0,0,0\r\n" + block("gtrc", sensorData) + "ge 2=1,0,0,0,0\r\n";
    QTest::newRow("block holding CR LF")
        << "id\r\n" + block("gcam", "FrameW=3\r\n\r\nFrameH=4\r\n") + "ge2 1=1,0,0,0,0\r\n";
    QTest::newRow("failing") << QByteArray("id\r\ngcam s=0\r\nFrameW=x\r\nge 1=1,0,0,0,0\r\n");
}

// However the input is cut in two, the protocol asks for the same.
void TestTrafficStreamProtocol::splitAtEveryPosition()
{
    QFETCH(QByteArray, input);
    TrafficStreamProtocol whole = loggedInProtocol();
    Outcome expected;
    feed(whole, input, expected);

    for (int cut = 0; cut <= input.size(); ++cut) {
        TrafficStreamProtocol protocol = loggedInProtocol();
        Outcome outcome;
        feed(protocol, input.left(cut), outcome);
        if (outcome.error.isEmpty())
            feed(protocol, input.mid(cut), outcome);
        QCOMPARE(outcome.sent, expected.sent);
        QCOMPARE(outcome.redraws, expected.redraws);
        QCOMPARE(outcome.error, expected.error);
        QCOMPARE(protocol.frameSize(), whole.frameSize());
        QCOMPARE(protocol.sensors().keys(), whole.sensors().keys());
    }
}

// The parser's messages; one per stage is also drawn by the client against
// the simulator.
void TestTrafficStreamProtocol::failures_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error");

    const QByteArray toStates = "id\r\n" + block("gcam", cameraData);
    const QByteArray toSensors = toStates + "ge2 1=0,0,0,0,0\r\n";
    auto sensors = [&](const QByteArray &data) { return toSensors + block("gtrc", data); };

    QTest::newRow("gcam size") << QByteArray("id\r\ngcam s=12x\r\n")
                               << "Invalid data size in command 'gcam'";
    QTest::newRow("FrameW") << QByteArray("id\r\ngcam s=0\r\nFrameH=1\nFrameW=\r\n")
                            << "Ivalid value for 'FrameW'";
    QTest::newRow("FrameH") << QByteArray("id\r\ngcam s=0\r\nFrameH=a\nFrameW=x\r\n")
                            << "Ivalid value for 'FrameH'";
    QTest::newRow("negative") << QByteArray("id\r\ngcam s=0\r\nFrameW=640\nFrameH=-1\r\n")
                              << "No frame size in answer";
    QTest::newRow("ge2 empty") << toStates + "ge2 \r\n"
                               << "Invalid sensors state value";
    QTest::newRow("ge2 id") << toStates + "ge2 1=0,0,0,0,0 x=1,0,0,0,0\r\n"
                            << "Invalid sensor id in state string";
    QTest::newRow("ge2 fields") << toStates + "ge2 17=1,0,0,0\r\n"
                                << "Invalid sensor 17 state value";
    QTest::newRow("gtrc size") << toSensors + "gtrc s=\r\n"
                               << "Invalid data size in command 'gtrp'";
    QTest::newRow("sensor id") << sensors("a\nb\n SENSOR #1 \n1;1;\n\n\n\n")
                               << "Invalid sensor id for 'SENSOR #1'";
    QTest::newRow("coordinates") << sensors("a\nb\nSENSOR 1\n1;1;2;q\n\n\n\n")
                                 << "Invalid coordiantes value for 'SENSOR 1'";
    QTest::newRow("no coordinates")
        << sensors("a\nb\nSENSOR 1\n;1;2\n\n\n\n") << "No coordinates for 'SENSOR 1'";
}

void TestTrafficStreamProtocol::failures()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, error);
    TrafficStreamProtocol protocol = loggedInProtocol();
    Outcome outcome;
    feed(protocol, input + "ge 1=1,0,0,0,0\r\n", outcome);
    QCOMPARE(outcome.error, error);
    // Input after the fault is left alone.
    QVERIFY(protocol.bufferedBytes() > 0);
}

void TestTrafficStreamProtocol::stateLines()
{
    TrafficStreamProtocol protocol;
    QString error;
    QVERIFY(!protocol.parseSensorStates("sm data=on", &error));
    QVERIFY(error.isEmpty());

    QVERIFY(protocol.parseSensorStates("ge 1=1,a,b,c,d 2=0,,,, 3=1,,,, 4=x,,,,", &error));
    QCOMPARE(protocol.sensors().keys(), QList<int>({1, 2, 3, 4}));
    QVERIFY(protocol.sensors().value(1).active);
    QVERIFY(!protocol.sensors().value(2).active);
    QVERIFY(!protocol.sensors().value(4).active);

    // A sensor named by a short item stays, untouched.
    QVERIFY(protocol.parseSensorStates("xge2 1=1 2=1,0,0,0,0", nullptr));
    QCOMPARE(protocol.sensors().keys(), QList<int>({1}));
    QVERIFY(protocol.sensors().value(1).active);

    // "ge2 " is looked for first, anywhere in the line; an item without a
    // number ends it.
    QVERIFY(protocol.parseSensorStates("ge 1=1,0,0,0,0 ge2 5=01,0,0,0,0 x=1,,,, 6=1,,,,", nullptr));
    QCOMPARE(protocol.sensors().keys(), QList<int>({5}));
    QVERIFY(protocol.sensors().value(5).active);

    // What may be held: 100000 bytes.
    QVERIFY(protocol.admit(100000).isEmpty());
    QCOMPARE(protocol.admit(100001), QString("Received packet too big"));
    protocol.append("ge");
    QVERIFY(protocol.admit(99998).isEmpty());
    QCOMPARE(protocol.admit(99999), QString("Receive buffer too big"));
}

void TestTrafficStreamProtocol::sensorDataLayout()
{
    TrafficStreamProtocol protocol = loggedInProtocol();
    Outcome outcome;
    // Lines 0 and 1 never open a block; a block's own lines may. A lone
    // last value is no point.
    const QByteArray data = "SENSOR 8\nSENSOR 9\nSENSOR 1\n1;2;3;4;\nSENSOR 2\n5;6;7\nx\ny\nz\nw";
    feed(protocol, exchange(data), outcome);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(protocol.sensors().keys(), QList<int>({1, 2}));
    QCOMPARE(protocol.sensors().value(1).polygon, QPolygon(QVector<QPoint> {{1, 2}, {3, 4}}));
    QCOMPARE(protocol.sensors().value(2).polygon, QPolygon(QVector<QPoint> {{5, 6}}));
}

void TestTrafficStreamProtocol::answerDeadline_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<qint64>("since"); // when the awaited answer was asked for
    QTest::addColumn<qint64>("allowed");
    QTest::newRow("command") << QByteArray("id\r\n") << qint64(5000) << qint64(1000);
    // A detector that takes the connection and says nothing, or only
    // events, which are no answer.
    QTest::newRow("login") << QByteArray("ge 1=1,0,0,0,0\r\n") << qint64(0) << qint64(3000);
}

void TestTrafficStreamProtocol::answerDeadline()
{
    QFETCH(QByteArray, input);
    QFETCH(qint64, since);
    QFETCH(qint64, allowed);
    TrafficStreamProtocol protocol = loggedInProtocol();
    Outcome outcome;
    feed(protocol, input, outcome, since);
    QCOMPARE(protocol.tick(since + allowed).error, QString());
    QCOMPARE(protocol.tick(since + allowed + 1).error, QString("Command answer timeot"));

    // The deadline ends with the first line of the answer.
    const qint64 answered = since + allowed + 1;
    feed(protocol,
         protocol.state() == TrafficStreamProtocol::LoginSent ? "id\r\n" : "gcam s=10\r\n", outcome,
         answered);
    QCOMPARE(outcome.error, QString());
    QVERIFY(protocol.tick(answered + TrafficStreamProtocol::AnswerTimeout).error.isEmpty());
}

void TestTrafficStreamProtocol::keepAlive()
{
    TrafficStreamProtocol protocol = loggedInProtocol();
    Outcome outcome;
    feed(protocol, exchange(), outcome, 1000);
    QVERIFY(protocol.tick(21000).send.isEmpty());
    const OverlayReaction keepAlive = protocol.tick(21001);
    QCOMPARE(keepAlive.send, QByteArrayList({"id"}));
    QCOMPARE(protocol.state(), TrafficStreamProtocol::KeepAliveSent);
    // Events are no answer.
    feed(protocol, "ge 1=1,0,0,0,0\r\n", outcome, 21500);
    QCOMPARE(protocol.tick(22002).error, QString("Command answer timeot"));
    feed(protocol, "idle\r\n", outcome, 22002);
    QCOMPARE(protocol.state(), TrafficStreamProtocol::Idle);
    // The next one counts from the keep-alive command, not from its answer.
    QVERIFY(protocol.tick(41001).send.isEmpty());
    QCOMPARE(protocol.tick(41002).send, QByteArrayList({"id"}));
    feed(protocol, "i d\r\n", outcome, 41100);
    QCOMPARE(outcome.error, QString("Invalid answer to 'id' command"));

    // A lost connection sends nothing until the next login.
    protocol.connectionLost();
    QVERIFY(protocol.tick(90000).send.isEmpty());

    // The next connection starts afresh, and its clock may start at 0.
    protocol.reset();
    protocol.loginSent(0);
    Outcome next;
    feed(protocol, exchange(), next, 0);
    QCOMPARE(next.error, QString());
    QCOMPARE(protocol.tick(20001).send, QByteArrayList({"id"}));
}

// Overlay addresses as camera lists give them, for either protocol; the
// credentials go out as lines of the traffic-stream login.
void TestTrafficStreamProtocol::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");

    const QString invalid = QStringLiteral("Invalid detector address");
    const QString noPort = QStringLiteral("No port in detector address");
    const QString control = QStringLiteral("Control characters in detector user name or password");
    QTest::newRow("URL") << "tcp://root:pass@127.0.0.1:9101/"
                         << "127.0.0.1" << 9101 << "root"
                         << "pass" << QString();
    QTest::newRow("host and port") << " 127.0.0.1:9101 "
                                   << "127.0.0.1" << 9101 << QString() << QString() << QString();
    QTest::newRow("name and port") << "detector.local:26"
                                   << "detector.local" << 26 << QString() << QString() << QString();
    QTest::newRow("credentials without scheme") << "root:p%40ss%2F@[::1]:9101"
                                                << "::1" << 9101 << "root"
                                                << "p@ss/" << QString();
    QTest::newRow("other letters")
        << "tcp://%D0%BE%D0%BF:%D0%BA%D0%BE%D0%B4@h:1"
        << "h" << 1 << QString::fromUtf8("оп") << QString::fromUtf8("код") << QString();
    QTest::newRow("no port") << "tcp://root:pass@127.0.0.1/"
                             << "127.0.0.1" << 0 << QString() << QString() << noPort;
    QTest::newRow("bare host") << "127.0.0.1"
                               << "127.0.0.1" << 0 << QString() << QString() << noPort;
    QTest::newRow("port 0") << "127.0.0.1:0"
                            << "127.0.0.1" << 0 << QString() << QString() << noPort;
    QTest::newRow("port too large")
        << "127.0.0.1:70000" << QString() << 0 << QString() << QString() << invalid;
    QTest::newRow("no host") << "tcp://:9101" << QString() << 0 << QString() << QString()
                             << invalid;
    QTest::newRow("empty") << QString() << QString() << 0 << QString() << QString() << invalid;
    QTest::newRow("line break in password") << "tcp://root:pa%0D%0Ass@h:1/"
                                            << "h" << 1 << "root"
                                            << "pa\r\nss" << control;
    QTest::newRow("raw line break") << "tcp://root:pa\nss@h:1/"
                                    << "h" << 1 << "root"
                                    << "pa\nss" << control;
    QTest::newRow("tab in user name") << "ro%09ot:pass@h:1"
                                      << "h" << 1 << "ro\tot"
                                      << "pass" << control;
    QTest::newRow("NUL") << "root:%00@h:1"
                         << "h" << 1 << "root" << QString(QChar(0)) << control;
    QTest::newRow("C1 control") << "%C2%85:x@h:1"
                                << "h" << 1 << QString(QChar(0x85)) << "x" << control;
}

void TestTrafficStreamProtocol::addresses()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(QString, error);

    const DetectorAddress address(text);
    QCOMPARE(address.error().isEmpty() ? address.credentialsError() : address.error(), error);
    if (!address.error().isEmpty())
        return;
    QCOMPARE(address.host(), host);
    QCOMPARE(int(address.port()), port);
    QCOMPARE(address.userName(), userName);
    QCOMPARE(address.password(), password);
}

QTEST_APPLESS_MAIN(TestTrafficStreamProtocol)
#include "tst_trafficstreamprotocol.moc"
