#include "imageplayer/imageplayerwidget.h"

#include "../net/scriptedftppeer.h"
#include "imageplayer/snapshotschedule.h"
#include "livesystem.h"
#include "net/ftpclient.h"
#include "peerprocess.h"
#include "testsupport.h"

#include <QAction>
#include <QBuffer>
#include <QDateEdit>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmapCache>
#include <QPointer>
#include <QRandomGenerator>
#include <QSlider>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The player's parts, found by their object names.
template<typename T>
T *part(QWidget *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

QSlider *slider(QWidget *w)
{
    return part<QSlider>(w, "horizontalSlider");
}

QString statusText(QWidget *w)
{
    return part<QLabel>(w, "status")->text();
}

QColor frameColor(QWidget *w)
{
    const QImage shot = part<QFrame>(w, "frame")->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

bool sameColor(const QColor &a, const QColor &b)
{
    // JPEG shifts colours a little.
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40
           && qAbs(a.blue() - b.blue()) < 40;
}

bool waitForColor(QWidget *w, const QColor &color, int ms = 10000)
{
    return TestSupport::waitUntil([w, color] { return sameColor(frameColor(w), color); }, ms);
}

bool waitForStatus(QWidget *w, const QString &prefix, int ms = 10000)
{
    return TestSupport::waitUntil([w, prefix] { return statusText(w).startsWith(prefix); }, ms);
}

void refresh(QWidget *w)
{
    w->actions().first()->trigger();
}

using TestSupport::writeFile;

QByteArray png(const QColor &color, const QSize &size = QSize(64, 48),
               QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writeImage(const QString &path, const QColor &color, const QSize &size = QSize(64, 48))
{
    return writeFile(path, png(color, size));
}

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The longest time the event loop went without turning, while it runs for
// `ms` milliseconds or until `done` holds.
qint64 longestStall(int ms, const std::function<bool()> &done)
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
    TestSupport::waitUntil(done, ms);
    return qMax(longest, clock.elapsed() - last);
}

// Keeps a connection full of zeros for as long as it is open, like a camera
// whose file never ends.
class Flood : public QObject
{
public:
    // `socket` gives the connection, or null while there is none yet.
    void pour(const std::function<QTcpSocket *()> &socket)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, socket] {
            QTcpSocket *s = socket();
            if (s && s->state() == QAbstractSocket::ConnectedState
                && s->bytesToWrite() < 4 * m_chunk.size())
                s->write(m_chunk);
        });
        m_timer.start(5);
    }

private:
    QTimer m_timer;
    const QByteArray m_chunk = QByteArray(1 << 20, '\0');
};

// The commands the player's FTP client starts, and its states with their times.
class CommandLog : public QObject
{
public:
    explicit CommandLog(FtpClient *ftp)
    {
        connect(ftp, &FtpClient::commandStarted, this,
                [this, ftp] { commands.append(ftp->currentCommand()); });
        connect(ftp, &FtpClient::stateChanged, this, [this](int s) {
            states.append(s);
            times.append(clock.elapsed());
        });
        clock.start();
    }
    int count(FtpClient::Command command) const { return commands.count(command); }

    QList<FtpClient::Command> commands;
    QList<int> states;
    QList<qint64> times;
    QElapsedTimer clock;
};

} // namespace

class TestImagePlayerWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void schedule_data();
    void schedule();
    void browsesTheDaysFrames();
    void fourthFailureResets();
    void templatesThatGiveNoSource_data();
    void templatesThatGiveNoSource();
    void httpImages();
    void misbehavingSources_data();
    void misbehavingSources();
    void destruction();

private:
    QString ftpTemplate(const QString &folder) const;
    QString ftpDay(const QString &folder, const QString &day = today()) const;

    QTemporaryDir m_ftpRoot;
    QTemporaryDir m_httpRoot;
    PeerProcess m_ftpServer;
    PeerProcess m_httpServer;
};

void TestImagePlayerWidget::initTestCase()
{
    QVERIFY(m_ftpRoot.isValid() && m_httpRoot.isValid());
    QVERIFY(m_ftpServer.startFtpServer(m_ftpRoot.path()));
    QVERIFY(m_httpServer.startHttpServer(m_httpRoot.path()));
}

void TestImagePlayerWidget::init()
{
    // The cache is process-wide; every test starts without frames in it.
    QPixmapCache::clear();
}

QString TestImagePlayerWidget::ftpTemplate(const QString &folder) const
{
    return QStringLiteral("ftp://user:pass@127.0.0.1:%1/%2/yyyy-MM-dd/snapshot.png")
        .arg(m_ftpServer.port())
        .arg(folder);
}

QString TestImagePlayerWidget::ftpDay(const QString &folder, const QString &day) const
{
    return m_ftpRoot.filePath(folder + QLatin1Char('/') + day);
}

// The schedule alone, driven by a script of events; each event that
// decides something adds its decision to the outcome.
//   url, dir              the day's address and FTP directory
//   file NAME, files N    listed files (N made-up names)
//   list                  the listing completes: its frame count
//   frame P               what slider position P asks for
//   fail                  a failed command: "count" or "reset"
//   connect, login        a connection is made, or logs in
//   end                   a connection ends: the wait before the next
void TestImagePlayerWidget::schedule_data()
{
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("outcome");

    const QString camera = QStringLiteral("ftp://u:p@Cams.example:2121/cams/4/yyyy-MM-dd/img.jpg");
    QTest::newRow("dated FTP path, port 21 by default")
        << "ftp://u:p@host/cams/4/yyyy-MM-dd/img.jpg" << QStringList {"url", "dir"}
        << QStringList {"ftp://u:p@host:21/cams/4/2024-03-15/img.jpg", "cams/4/2024-03-15"};
    QTest::newRow("only the path is dated")
        << "HTTP://host/yyyy-MM-dd/x.jpg?day=yyyy-MM-dd" << QStringList {"url"}
        << QStringList {"http://host/2024-03-15/x.jpg?day=yyyy-MM-dd"};
    QTest::newRow("no address") << QString() << QStringList {"url"} << QStringList {"invalid"};
    QTest::newRow("names in code-unit order, each once")
        << camera << QStringList {"file img9.jpg", "file img10.jpg", "file img9.jpg", "list",
                                  "frame 0",       "frame 1",        "frame -1",      "frame 2"}
        << QStringList {"2", "img10.jpg from ftp://cams.example:2121/cams/4/2024-03-15/img10.jpg",
                        "img9.jpg from ftp://cams.example:2121/cams/4/2024-03-15/img9.jpg",
                        "img9.jpg into ftp://cams.example:2121/cams/4/2024-03-15/img9.jpg",
                        "img9.jpg into ftp://cams.example:2121/cams/4/2024-03-15/img9.jpg"};
    QTest::newRow("cache keys encode names, never credentials")
        << "ftp://user:secret@[::1]/a b/yyyy-MM-dd/x.jpg"
        << QStringList {"file a#1?.png", "file x/y", "list", "frame 0", "frame 1"}
        << QStringList {"2", "a#1?.png from ftp://[::1]:21/a%20b/2024-03-15/a%231%3F.png",
                        "x/y from ftp://[::1]:21/a%20b/2024-03-15/x%2Fy"};
    QTest::newRow("one name, replaced in place, is not cached")
        << camera << QStringList {"file only.jpg", "list", "frame 0", "frame -1"}
        << QStringList {"1", "only.jpg", "only.jpg"};
    QTest::newRow("no names") << camera << QStringList {"list", "frame -1"}
                              << QStringList {"0", "nothing"};
    QTest::newRow("made-up names end at the limit")
        << camera << QStringList {"files 250001", "list"} << QStringList {"250000"};
    QTest::newRow("the fourth failure resets and forgets the names")
        << camera
        << QStringList {"file a.jpg", "fail", "fail", "fail", "list", "fail", "list", "fail"}
        << QStringList {"count", "count", "count", "1", "reset", "0", "count"};
    QTest::newRow("reconnections: at once after a login, else 1 s doubling to 30 s")
        << camera
        << QStringList {"connect", "end", "connect", "end",   "connect", "end",     "end", "end",
                        "end",     "end", "connect", "login", "end",     "connect", "end"}
        << QStringList {"1000", "2000", "4000", "8000", "16000", "30000", "30000", "0", "1000"};
}

void TestImagePlayerWidget::schedule()
{
    QFETCH(QString, urlTemplate);
    QFETCH(QStringList, events);
    QFETCH(QStringList, outcome);

    SnapshotSchedule schedule(urlTemplate);
    schedule.setDay(QDate(2024, 3, 15));
    QStringList decisions;
    for (const QString &event : qAsConst(events)) {
        const QString verb = event.section(QLatin1Char(' '), 0, 0);
        const QString argument = event.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("url")) {
            decisions << (schedule.isValid() ? schedule.url().toString()
                                             : QStringLiteral("invalid"));
        } else if (verb == QLatin1String("dir")) {
            decisions << schedule.directory();
        } else if (verb == QLatin1String("file")) {
            schedule.addFile(argument);
        } else if (verb == QLatin1String("files")) {
            for (int i = 0; i < argument.toInt(); ++i)
                schedule.addFile(QString::number(i));
        } else if (verb == QLatin1String("list")) {
            schedule.finishListing();
            decisions << QString::number(schedule.frameCount());
        } else if (verb == QLatin1String("frame")) {
            const SnapshotSchedule::Frame frame = schedule.frameAt(argument.toInt());
            QString decision = frame.name.isEmpty() ? QStringLiteral("nothing") : frame.name;
            if (!frame.cacheKey.isEmpty())
                decision += (frame.fromCache ? " from " : " into ") + frame.cacheKey;
            decisions << decision;
        } else if (verb == QLatin1String("fail")) {
            decisions << (schedule.commandFailed() ? "reset" : "count");
        } else if (verb == QLatin1String("connect")) {
            schedule.connecting();
        } else if (verb == QLatin1String("login")) {
            schedule.loggedIn();
        } else if (verb == QLatin1String("end")) {
            decisions << QString::number(schedule.reconnectDelayMs());
        } else {
            QFAIL(qPrintable(event));
        }
    }
    QCOMPARE(decisions, outcome);
}

// By code units img10 comes before img9, so img9 is the newest frame; a
// directory and a link sorting last are no frames at all. Another day
// reconnects, is not refreshed by itself until F5 asks for it, and shows its
// own pictures at their own shape, also from the cache: time-stamped names
// repeat in every day's directory.
void TestImagePlayerWidget::browsesTheDaysFrames()
{
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const QString day = ftpDay(QStringLiteral("browse"));
    const QString past = ftpDay(QStringLiteral("browse"), yesterday.toString(Qt::ISODate));
    QVERIFY(writeImage(day + "/img10.png", Qt::red));
    QVERIFY(writeImage(day + "/img9.png", Qt::green));
    QVERIFY(QDir(day).mkdir(QStringLiteral("zz-dir")));
    QVERIFY(QFile::link(QStringLiteral("img10.png"), day + "/zz-link.png"));
    QVERIFY(writeImage(past + "/img10.png", Qt::blue, QSize(48, 64)));
    QVERIFY(writeImage(past + "/img9.png", Qt::yellow));
    // An empty day has no frames to show.
    QVERIFY(QDir().mkpath(ftpDay(QStringLiteral("empty")) + "/a"));
    ImagePlayerWidget empty(nullptr, ftpTemplate(QStringLiteral("empty")), 60);

    ImagePlayerWidget w(nullptr, ftpTemplate(QStringLiteral("browse")), 60);
    part<QFrame>(&w, "frame")->setFixedSize(300, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    CommandLog log(part<FtpClient>(&w, "ftp"));
    QVERIFY(waitForStatus(&w, QStringLiteral("new image loaded at ")));
    QVERIFY(waitForColor(&w, Qt::green));
    QCOMPARE(slider(&w)->maximum(), 1);
    QCOMPARE(slider(&w)->value(), 1);

    // With the slider at its end a new file is followed.
    QVERIFY(writeImage(day + "/img95.png", Qt::magenta));
    refresh(&w);
    QVERIFY(waitForColor(&w, Qt::magenta));
    QCOMPARE(slider(&w)->maximum(), 2);
    QCOMPARE(slider(&w)->value(), 2);

    // Elsewhere the slider keeps its index, and frames once shown come from
    // the cache.
    slider(&w)->setValue(0);
    QVERIFY(waitForColor(&w, Qt::red));
    QVERIFY(writeImage(day + "/img99.png", Qt::cyan));
    const int getsBefore = log.count(FtpClient::Get);
    int listsBefore = log.count(FtpClient::List);
    refresh(&w);
    QVERIFY(TestSupport::waitUntil([&] { return slider(&w)->maximum() == 3; }, 10000));
    QCOMPARE(slider(&w)->value(), 0);
    slider(&w)->setValue(1);
    QCOMPARE(frameColor(&w), QColor(Qt::green));
    QTest::qWait(200);
    QCOMPARE(log.count(FtpClient::Get), getsBefore);
    QCOMPARE(log.count(FtpClient::List), listsBefore + 1);
    QVERIFY(part<QTimer>(&w, "refreshTimer")->isActive());

    log.states.clear();
    part<QDateEdit>(&w, "dateEdit")->setDate(yesterday);
    QVERIFY(waitForColor(&w, Qt::yellow)); // the slider kept its place
    QCOMPARE(log.states,
             (QList<int> {FtpClient::Closing, FtpClient::Unconnected, FtpClient::HostLookup,
                          FtpClient::Connecting, FtpClient::Connected, FtpClient::LoggedIn}));
    slider(&w)->setValue(0);
    QVERIFY(waitForColor(&w, Qt::blue));
    slider(&w)->setValue(1);
    QVERIFY(waitForColor(&w, Qt::yellow, 1000));
    // The first frame comes back from the cache, tall again: 225 x 300.
    slider(&w)->setValue(0);
    QVERIFY(waitForColor(&w, Qt::blue, 1000));
    const QImage shot = part<QFrame>(&w, "frame")->grab().toImage();
    QVERIFY(sameColor(shot.pixelColor(150, 5), Qt::blue));
    QVERIFY(!sameColor(shot.pixelColor(5, 150), Qt::blue));

    QVERIFY(!part<QTimer>(&w, "refreshTimer")->isActive());
    listsBefore = log.count(FtpClient::List);
    QTest::keyClick(&w, Qt::Key_F5);
    QVERIFY(part<QTimer>(&w, "refreshTimer")->isActive());
    QVERIFY(TestSupport::waitUntil([&] { return log.count(FtpClient::List) == listsBefore + 1; },
                                   5000));
    QVERIFY(waitForStatus(&empty, QStringLiteral("no image in directory")));
    QVERIFY(!slider(&empty)->isEnabled());
}

// Three failed commands only show the error; the fourth closes the
// connection. Each failure counts once: the commands queued behind a refused
// login are dropped, so that nothing is listed or fetched, least of all from
// the login directory, which holds an image of its own here. Not having
// logged in, the player waits a second before it connects again.
void TestImagePlayerWidget::fourthFailureResets()
{
    QVERIFY(writeImage(m_ftpRoot.filePath("login.png"), Qt::magenta));
    ScriptedFtpPeer refusing;
    refusing.setScript([&](const QByteArray &command) -> ScriptedFtpPeer::Answer {
        if (command.startsWith("PASS"))
            return {"530 Login incorrect.\r\n"};
        if (command.startsWith("USER") || command.startsWith("QUIT"))
            return refusing.standardAnswer(command);
        return {"530 Log in first.\r\n"};
    });
    ImagePlayerWidget w(
        nullptr, QStringLiteral("ftp://u:p@127.0.0.1:%1/yyyy-MM-dd/x.png").arg(refusing.port()),
        60);
    auto *ftp = part<FtpClient>(&w, "ftp");
    CommandLog log(ftp);
    QStringList failures; // the status each failure shows
    connect(ftp, &FtpClient::commandFinished, &w, [&](int, bool error) {
        if (error)
            failures << statusText(&w);
    });

    for (int failure = 1; failure <= 4; ++failure) {
        if (failure > 1)
            refresh(&w);
        QVERIFY(TestSupport::waitUntil([&] { return failures.size() >= failure; }, 10000));
        QCOMPARE(failures.last(), QStringLiteral("ftp error: Login incorrect."));
        if (failure == 4)
            break;
        QTest::qWait(100);
        QCOMPARE(failures.size(), failure);
        QVERIFY(!log.states.contains(FtpClient::Closing));
    }

    const auto closing = [&] { return log.states.indexOf(FtpClient::Closing); };
    QVERIFY(TestSupport::waitUntil(
        [&] { return closing() >= 0 && log.states.size() >= closing() + 2; }, 5000));
    QCOMPARE(statusText(&w), QStringLiteral("Unconnected")); // the pause says why
    QVERIFY(TestSupport::waitUntil([&] { return log.states.size() >= closing() + 3; }, 5000));
    QCOMPARE(log.states.mid(closing(), 3),
             (QList<int> {FtpClient::Closing, FtpClient::Unconnected, FtpClient::HostLookup}));
    const qint64 pause = log.times.at(closing() + 2) - log.times.at(closing() + 1);
    QVERIFY2(pause >= 900, qPrintable(QString::number(pause)));
    QCOMPARE(log.count(FtpClient::List), 0);
    QCOMPARE(log.count(FtpClient::Get), 0);
}

void TestImagePlayerWidget::templatesThatGiveNoSource_data()
{
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("sliderBarVisible");
    QTest::addColumn<int>("seconds"); // as a hand-edited list may carry it
    QTest::addColumn<int>("periodMs");

    QTest::newRow("empty") << QString() << "url '' is invalid" << true << -5 << 1000;
    QTest::newRow("https") << "https://127.0.0.1:1/yyyy-MM-dd.jpg"
                           << "unsupported scheme: 'https'" << false << 10000000 << 86400000;
}

void TestImagePlayerWidget::templatesThatGiveNoSource()
{
    QFETCH(QString, urlTemplate);
    QFETCH(QString, status);
    QFETCH(bool, sliderBarVisible);
    QFETCH(int, seconds);
    QFETCH(int, periodMs);

    ImagePlayerWidget w(nullptr, urlTemplate, seconds);
    QCOMPARE(part<QTimer>(&w, "refreshTimer")->interval(), periodMs);
    QCOMPARE(statusText(&w), status);
    QCOMPARE(part<QFrame>(&w, "sliderFrame")->isHidden(), !sliderBarVisible);
    QTest::keyClick(&w, Qt::Key_F5);
    QTest::qWait(100);
    QCOMPARE(statusText(&w), status);
    QCOMPARE(part<FtpClient>(&w, "ftp")->state(), FtpClient::Unconnected);
}

void TestImagePlayerWidget::httpImages()
{
    const QString image = m_httpRoot.filePath(today() + "/cam.png");
    QVERIFY(writeImage(image, Qt::red, QSize(640, 480)));
    // Only the path is dated; the scheme may be written in capitals.
    ImagePlayerWidget w(nullptr,
                        QStringLiteral("HTTP://127.0.0.1:%1/yyyy-MM-dd/cam.png?day=yyyy-MM-dd")
                            .arg(m_httpServer.port()),
                        60);
    part<QFrame>(&w, "frame")->setFixedSize(300, 400);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(waitForColor(&w, Qt::red));
    QVERIFY(statusText(&w).startsWith(QLatin1String("new image loaded at ")));
    QVERIFY(part<QFrame>(&w, "sliderFrame")->isHidden());
    QVERIFY(m_httpServer.waitForLine(QString(), 2000));
    QVERIFY(!m_httpServer.lines().filter("GET /" + today() + "/cam.png?day=yyyy-MM-dd ").isEmpty());

    // 640 x 480 in 300 x 400: 300 x 225 at (0, 87).
    const QImage shot = part<QFrame>(&w, "frame")->grab().toImage();
    QCOMPARE(shot.size(), QSize(300, 400));
    const QColor red(Qt::red);
    QCOMPARE(shot.pixelColor(0, 87), red);
    QCOMPARE(shot.pixelColor(299, 311), red);
    QVERIFY(shot.pixelColor(150, 86) != red);
    QVERIFY(shot.pixelColor(150, 312) != red);

    // What cannot be shown leaves the last image on show; an image without
    // height does not even decode.
    for (const QByteArray &body : {QByteArray("this is no image"), QByteArray("P6\n5 0\n255\n")}) {
        QVERIFY(writeFile(image, body));
        part<QLabel>(&w, "status")->clear();
        refresh(&w);
        QVERIFY(waitForStatus(&w, QStringLiteral("unable to decode new image")));
        QVERIFY(sameColor(frameColor(&w), Qt::red));
    }

    QVERIFY(QFile::remove(image));
    refresh(&w);
    QVERIFY(TestSupport::waitUntil(
        [&] { return statusText(&w).endsWith(QLatin1String("server replied: File not found")); },
        10000));

    QVERIFY(writeImage(image, Qt::blue));
    QTest::keyClick(&w, Qt::Key_F5);
    QVERIFY(waitForColor(&w, Qt::blue));
}

// Sources that break off, never answer, or would cost the workstation
// gigabytes or the GUI seconds if taken as they come: each is reported or
// refused with a word in the status line, the event loop keeps turning, the
// memory stays bounded, and the player gets the next image once it can.
// Files are served by the real servers; the rest is played by scripted peers.
void TestImagePlayerWidget::misbehavingSources_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("failure"); // what the one failure on the way says
    QTest::addColumn<QString>("status"); // where the status line ends up

    const QString loaded = QStringLiteral("new image loaded at");
    const QString tooLong = QStringLiteral("ransfer stopped: more than 33554432 bytes");
    const QString tooLarge = QStringLiteral("image too large: 16000 x 16000 pixels");
    QTest::newRow("FTP stalls mid-transfer") << "ftp stall"
                                             << "timed out" << loaded;
    QTest::newRow("FTP hangs up mid-transfer") << "ftp hangup"
                                               << "Connection closed by the server" << loaded;
    QTest::newRow("FTP file without end") << "ftp flood" << QString() << "ftp error: T" + tooLong;
    QTest::newRow("FTP 2-GB recording") << "ftp sparse" << QString() << "ftp error: T" + tooLong;
    QTest::newRow("HTTP body without end") << "http flood" << QString() << "t" + tooLong;
    QTest::newRow("HTTP 2-GB recording") << "http sparse" << QString() << "t" + tooLong;
    QTest::newRow("FTP decompression bomb") << "ftp bomb" << QString() << tooLarge;
    QTest::newRow("HTTP decompression bomb") << "http bomb" << QString() << tooLarge;
    QTest::newRow("HTTP server frozen") << "http frozen" << QString() << loaded;
    QTest::newRow("a day at one frame a second") << "ftp day" << QString() << loaded;
}

void TestImagePlayerWidget::misbehavingSources()
{
    QFETCH(QString, source);
    QFETCH(QString, failure);
    QFETCH(QString, status);
    const QString scheme = source.section(QLatin1Char(' '), 0, 0);
    const QString kind = source.section(QLatin1Char(' '), 1);
    const bool ftp = scheme == QLatin1String("ftp");
    const QString folder = scheme + QLatin1Char('-') + kind;
    const QString file = (ftp ? m_ftpRoot : m_httpRoot).filePath(folder + "/" + today() + "/x.png");
    const QByteArray image = png(Qt::green);
    quint16 port = ftp ? m_ftpServer.port() : m_httpServer.port();
    int periodSec = 60;
    ScriptedFtpPeer ftpPeer;
    QTcpServer httpPeer;
    Flood flood;
    QByteArray listing;

    if (kind == QLatin1String("sparse")) { // a recording left in the directory
        QFile recording(file);
        QVERIFY(writeFile(file, "") && recording.open(QIODevice::WriteOnly)
                && recording.resize(qint64(2) << 30));
    } else if (kind == QLatin1String("bomb")) { // 31 KB that decode into a gigabyte
        QVERIFY(writeFile(file, png(Qt::black, QSize(16000, 16000), QImage::Format_Mono)));
    } else if (kind == QLatin1String("frozen")) {
        QVERIFY(writeFile(file, image));
        m_httpServer.pause(); // connections are taken by the kernel, never answered
        periodSec = 1;
    } else if (!ftp) {
        QVERIFY(httpPeer.listen(QHostAddress::LocalHost));
        port = httpPeer.serverPort();
        connect(&httpPeer, &QTcpServer::newConnection, this, [&] {
            QPointer<QTcpSocket> socket = httpPeer.nextPendingConnection();
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n");
            flood.pour([socket] { return socket.data(); });
        });
    } else {
        port = ftpPeer.port();
        // A day of one frame a second is listed in the server's own order.
        for (int second = 0; second < (kind == QLatin1String("day") ? 86400 : 1); ++second) {
            const QTime time = QTime(0, 0).addSecs((second * 7919) % 86400);
            listing += "-rw-r--r-- 1 cam cam 1234 Mar 15 12:05 snap-"
                       + time.toString(QStringLiteral("HHmmss")).toLatin1() + ".png\r\n";
        }
        ftpPeer.setScript([&](const QByteArray &command) -> ScriptedFtpPeer::Answer {
            if (command == "TYPE A")
                ftpPeer.setPayload(listing);
            if (command == "TYPE I")
                ftpPeer.setPayload(image);
            const bool retr = command.startsWith("RETR");
            if (command.startsWith("SIZE") && kind == QLatin1String("flood"))
                return {"502 no SIZE here\r\n"};
            if (retr && kind == QLatin1String("flood")) {
                flood.pour([&] { return ftpPeer.dataSocket(); });
                return {"150 here it comes\r\n"};
            }
            if (retr && !failure.isEmpty() && ftpPeer.connectionCount() == 1) {
                // Half the file on the first connection, then silence or a hang-up.
                if (QTcpSocket *data = ftpPeer.dataSocket())
                    data->write(image.left(image.size() / 2));
                return {"150 here it comes\r\n", kind == QLatin1String("hangup")};
            }
            return ftpPeer.standardAnswer(command);
        });
    }

    const qint64 memoryBefore = TestSupport::residentMemoryKiB();
    ImagePlayerWidget player(nullptr,
                             QStringLiteral("%1://user:pass@127.0.0.1:%2/%3/yyyy-MM-dd/x.png")
                                 .arg(scheme)
                                 .arg(port)
                                 .arg(folder),
                             periodSec);
    auto *ftpClient = part<FtpClient>(&player, "ftp");
    if (!failure.isEmpty())
        ftpClient->setTimeout(1000); // a short test
    QStringList failures;
    connect(ftpClient, &FtpClient::commandFinished, this, [&](int, bool error) {
        if (error)
            failures.append(statusText(&player));
    });
    if (kind == QLatin1String("frozen")) {
        // Refreshing every second, the player gives up each request for the
        // next, so that at most one is open at any time.
        int mostOpen = 0;
        QTimer sample;
        connect(&sample, &QTimer::timeout, this,
                [&] { mostOpen = qMax(mostOpen, TestSupport::establishedFromHere(port)); });
        sample.start(50);
        const qint64 stall = longestStall(2500, [] { return false; });
        QVERIFY2(stall < 500, qPrintable(QString::number(stall)));
        QCOMPARE(mostOpen, 1);
        QVERIFY(statusText(&player).isEmpty());
        m_httpServer.resume();
    }

    const auto shown = [&] { return statusText(&player).startsWith(status); };
    for (int pass = 0; pass < (kind == QLatin1String("day") ? 2 : 1); ++pass) {
        // Refreshing a known day costs no more than its first listing.
        if (pass == 1) {
            QCOMPARE(slider(&player)->maximum(), 86399);
            part<QLabel>(&player, "status")->clear();
            refresh(&player);
        }
        const qint64 stall = longestStall(20000, shown);
        QVERIFY2(shown(), qPrintable(statusText(&player)));
        QVERIFY2(stall < 500, qPrintable(QString::number(stall)));
    }
    if (memoryBefore > 0) {
        const qint64 grown = TestSupport::residentMemoryKiB() - memoryBefore;
        QVERIFY2(grown < 200 * 1024, qPrintable(QString::number(grown)));
    }
    if (!failure.isEmpty()) { // and, having been logged in, connected again at once
        QCOMPARE(ftpPeer.connectionCount(), 2);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().startsWith(QStringLiteral("ftp error: "))
                     && failures.first().contains(failure),
                 qPrintable(failures.first()));
    }
}

void TestImagePlayerWidget::destruction()
{
    // Going while a transfer runs.
    const QString day = ftpDay(QStringLiteral("big"));
    QByteArray noise(32 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()),
                                          noise.size() / int(sizeof(quint32)));
    QVERIFY(writeFile(day + "/big.png", noise));
    auto w = std::make_unique<ImagePlayerWidget>(nullptr, ftpTemplate(QStringLiteral("big")), 60);
    QVERIFY(waitForStatus(w.get(), QStringLiteral("receiving data")));
    w.reset();
    QTest::qWait(100);

    // The plug-in takes the players it made with it, docked or in another
    // window, and leaves the docks and the players made by others.
    LiveSystem system;
    WorkstationWindow &window = *system.window;
    std::unique_ptr<OstrelPlugin> &plugin = system.plugin;
    auto *dock = qobject_cast<QDockWidget *>(plugin->createImagePlayerWidget(&window, QString()));
    QVERIFY(dock);
    QPointer<QWidget> docked = dock->widget();
    QVERIFY(qobject_cast<ImagePlayerWidget *>(docked));
    QWidget other;
    QPointer<QWidget> nested = plugin->createImagePlayerWidget(new QWidget(&other), QString());
    QVERIFY(qobject_cast<ImagePlayerWidget *>(nested));
    QPointer<ImagePlayerWidget> own = new ImagePlayerWidget(new QWidget(&other), QString(), 30);
    plugin.reset();
    QVERIFY(!docked);
    QVERIFY(!nested);
    QVERIFY(own);
    QVERIFY(window.findChild<QDockWidget *>());
}

QTEST_MAIN(TestImagePlayerWidget)
#include "tst_imageplayerwidget.moc"
