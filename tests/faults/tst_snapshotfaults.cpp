#include "imageplayer/imageplayerwidget.h"
#include "net/ftpclient.h"

#include "../net/scriptedftppeer.h"
#include "peerprocess.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDate>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QString statusText(QWidget *player)
{
    return player->findChild<QLabel *>(QStringLiteral("status"))->text();
}

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QByteArray pngBytes(const QColor &colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The longest time the event loop went without turning, while it runs for
// `ms` milliseconds.
qint64 longestStall(int ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = qMax(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(20);
    QTest::qWait(ms);
    return qMax(longest, clock.elapsed() - last);
}

// Connections from this machine to `port` on loopback that are open now,
// read from the kernel's table so that the server's side is not counted.
int openConnectionsTo(quint16 port)
{
    const QVector<TestSupport::TcpEntry> table = TestSupport::tcpTable();
    return int(std::count_if(table.cbegin(), table.cend(), [port](const auto &entry) {
        return entry.remotePort == port && entry.state == TestSupport::TcpEntry::Established;
    }));
}

} // namespace

// Snapshot servers that stop half-way: the player reports, stays
// responsive, keeps at most one request going and gets the next image once
// the server is back.
class TestSnapshotFaults : public QObject
{
    Q_OBJECT

private slots:
    void ftpServerStallsMidTransfer();
    void ftpServerHangsUpMidTransfer();
    void httpServerNeverAnswers();
};

// A real FTP server frozen while it sends a large file. The player's FTP
// client is given a short timeout to keep the test short.
void TestSnapshotFaults::ftpServerStallsMidTransfer()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString file = root.filePath(QStringLiteral("cams/%1/snapshot.png").arg(today()));
    QByteArray noise(32 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()),
                                  noise.size() / int(sizeof(quint32)));
    QVERIFY(TestSupport::writeFile(file, noise));
    PeerProcess server;
    QVERIFY(server.startFtpServer(root.path()));

    ImagePlayerWidget player(
        nullptr,
        QStringLiteral("ftp://user:pass@127.0.0.1:%1/cams/yyyy-MM-dd/x.png").arg(server.port()),
        60);
    auto *ftp = player.findChild<FtpClient *>(QStringLiteral("ftp"));
    QVERIFY(ftp);
    ftp->setTimeout(1500);
    QVERIFY(TestSupport::waitUntil(
        [&] { return statusText(&player).startsWith(QStringLiteral("receiving data")); }, 10000));
    server.pause();

    // Frozen: the transfer times out, and the player says so without ever
    // holding up the event loop.
    QElapsedTimer stalled;
    stalled.start();
    QString failure;
    connect(ftp, &FtpClient::commandFinished, this, [&](int, bool error) {
        if (error && failure.isEmpty())
            failure = statusText(&player);
    });
    const qint64 stall = longestStall(4000);
    QVERIFY2(stall < 500, qPrintable(QString::number(stall)));
    QVERIFY2(failure.startsWith(QStringLiteral("ftp error: ")), qPrintable(failure));
    QVERIFY2(failure.contains(QStringLiteral("timed out")), qPrintable(failure));

    // Back with a file that fits: the player connects again and shows it.
    QVERIFY(TestSupport::writeFile(file, pngBytes(Qt::magenta)));
    server.resume();
    QVERIFY(TestSupport::waitUntil(
        [&] { return statusText(&player).startsWith(QStringLiteral("new image loaded at")); },
        15000));
}

// The server hangs up the control connection while the file is on its way;
// the player reports it and, having been logged in, connects again at once.
void TestSnapshotFaults::ftpServerHangsUpMidTransfer()
{
    const QByteArray image = pngBytes(Qt::cyan);
    const QByteArray listing =
        "-rw-r--r-- 1 a b " + QByteArray::number(image.size()) + " Mar 15 12:05 snapshot.png\r\n";
    ScriptedFtpPeer peer;
    peer.setScript([&](const QByteArray &command) -> ScriptedFtpPeer::Answer {
        const QByteArray verb = command.split(' ').first();
        if (verb == "LIST")
            peer.setPayload(listing);
        if (verb == "RETR") {
            if (peer.connectionCount() == 1) {
                if (QTcpSocket *data = peer.dataSocket())
                    data->write(image.left(image.size() / 2));
                return {"150 here it comes\r\n", true};
            }
            peer.setPayload(image);
        }
        return peer.standardAnswer(command);
    });

    ImagePlayerWidget player(
        nullptr, QStringLiteral("ftp://u:p@127.0.0.1:%1/yyyy-MM-dd/x.png").arg(peer.port()), 60);
    QStringList failures;
    connect(player.findChild<FtpClient *>(QStringLiteral("ftp")), &FtpClient::commandFinished, this,
            [&](int, bool error) {
                if (error)
                    failures.append(statusText(&player));
            });
    QVERIFY(TestSupport::waitUntil(
        [&] { return statusText(&player).startsWith(QStringLiteral("new image loaded at")); },
        10000));
    QCOMPARE(peer.connectionCount(), 2);
    QCOMPARE(failures, QStringList({QStringLiteral("ftp error: Connection closed by the server")}));
}

// A real HTTP server frozen: connections are taken by the kernel and never
// answered. Refreshing every second, the player gives up each request for
// the next, so that at most one is open at any time, and stays responsive.
void TestSnapshotFaults::httpServerNeverAnswers()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(TestSupport::writeFile(root.filePath(QStringLiteral("snapshot.png")),
                                   pngBytes(Qt::yellow)));
    PeerProcess server;
    QVERIFY(server.startHttpServer(root.path()));
    const quint16 port = server.port();
    server.pause();

    ImagePlayerWidget player(nullptr, QStringLiteral("http://127.0.0.1:%1/snapshot.png").arg(port),
                             1);
    int mostOpen = 0;
    QTimer sample;
    connect(&sample, &QTimer::timeout, this,
            [&] { mostOpen = qMax(mostOpen, openConnectionsTo(port)); });
    sample.start(50);
    const qint64 stall = longestStall(4500);
    QVERIFY2(stall < 500, qPrintable(QString::number(stall)));
    QCOMPARE(mostOpen, 1);
    QVERIFY(statusText(&player).isEmpty());

    server.resume();
    QVERIFY(TestSupport::waitUntil(
        [&] { return statusText(&player).startsWith(QStringLiteral("new image loaded at")); },
        10000));
}

QTEST_MAIN(TestSnapshotFaults)
#include "tst_snapshotfaults.moc"
