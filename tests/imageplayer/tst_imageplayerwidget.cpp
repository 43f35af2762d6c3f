#include "imageplayer/imageplayerwidget.h"

#include "../net/scriptedftppeer.h"
#include "imageplayer/snapshotschedule.h"
#include "livesystem.h"
#include "net/ftpclient.h"
#include "peerprocess.h"
#include "testsupport.h"

#include <QAction>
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

bool writeImage(const QString &path, const QColor &color, const QSize &size = QSize(64, 48))
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path);
}

using TestSupport::writeFile;

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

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
    void pastDaysAndTheCache();
    void fourthFailureResets_data();
    void fourthFailureResets();
    void templatesThatGiveNoSource_data();
    void templatesThatGiveNoSource();
    void httpImages();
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
    return QStringLiteral("ftp://user:pass@127.0.0.1:%1/%2/yyyy-MM-dd/snapshot.jpg")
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

void TestImagePlayerWidget::browsesTheDaysFrames()
{
    const QString day = ftpDay(QStringLiteral("browse"));
    // By code units img10 comes before img9, so img9 is the newest frame;
    // a directory and a link sorting last are no frames at all.
    QVERIFY(writeImage(day + "/img10.png", Qt::red));
    QVERIFY(writeImage(day + "/img9.png", Qt::green));
    QVERIFY(QDir(day).mkdir(QStringLiteral("zz-dir")));
    QVERIFY(QFile::link(QStringLiteral("img10.png"), day + "/zz-link.png"));

    ImagePlayerWidget w(nullptr, ftpTemplate(QStringLiteral("browse")), 60);
    CommandLog log(part<FtpClient>(&w, "ftp"));
    QVERIFY(waitForStatus(&w, QStringLiteral("new image loaded at ")));
    QVERIFY(waitForColor(&w, Qt::green));
    QCOMPARE(slider(&w)->maximum(), 1);
    QCOMPARE(slider(&w)->value(), 1);

    // With the slider at its end a new file is followed.
    QVERIFY(writeImage(day + "/img95.png", Qt::blue));
    refresh(&w);
    QVERIFY(waitForColor(&w, Qt::blue));
    QCOMPARE(slider(&w)->maximum(), 2);
    QCOMPARE(slider(&w)->value(), 2);

    // Elsewhere the slider keeps its index, and frames once shown come from
    // the cache.
    slider(&w)->setValue(0);
    QVERIFY(waitForColor(&w, Qt::red));
    QVERIFY(writeImage(day + "/img99.png", Qt::yellow));
    const int getsBefore = log.count(FtpClient::Get);
    const int listsBefore = log.count(FtpClient::List);
    refresh(&w);
    QVERIFY(TestSupport::waitUntil([&] { return slider(&w)->maximum() == 3; }, 10000));
    QCOMPARE(slider(&w)->value(), 0);
    slider(&w)->setValue(1);
    QCOMPARE(frameColor(&w), QColor(Qt::green));
    QTest::qWait(200);
    QCOMPARE(log.count(FtpClient::Get), getsBefore);
    QCOMPARE(log.count(FtpClient::List), listsBefore + 1);
}

// Another day reconnects, is not refreshed by itself until F5 asks for it,
// and shows its own pictures at their own shape, also from the cache:
// time-stamped names repeat in every day's directory.
void TestImagePlayerWidget::pastDaysAndTheCache()
{
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const QString today = ftpDay(QStringLiteral("days"));
    const QString past = ftpDay(QStringLiteral("days"), yesterday.toString(Qt::ISODate));
    QVERIFY(writeImage(today + "/a.png", Qt::red));
    QVERIFY(writeImage(today + "/b.png", Qt::green));
    QVERIFY(writeImage(past + "/a.png", Qt::blue, QSize(48, 64)));
    QVERIFY(writeImage(past + "/b.png", Qt::yellow));
    // An empty day has no frames to show.
    QVERIFY(QDir().mkpath(ftpDay(QStringLiteral("empty")) + "/a"));
    ImagePlayerWidget empty(nullptr, ftpTemplate(QStringLiteral("empty")), 60);

    ImagePlayerWidget w(nullptr, ftpTemplate(QStringLiteral("days")), 60);
    part<QFrame>(&w, "frame")->setFixedSize(300, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    CommandLog log(part<FtpClient>(&w, "ftp"));
    QVERIFY(waitForColor(&w, Qt::green));
    slider(&w)->setValue(0);
    QVERIFY(waitForColor(&w, Qt::red));
    QVERIFY(part<QTimer>(&w, "refreshTimer")->isActive());

    log.states.clear();
    part<QDateEdit>(&w, "dateEdit")->setDate(yesterday);
    QVERIFY(waitForColor(&w, Qt::blue)); // the slider kept its place
    QCOMPARE(log.states,
             (QList<int> {FtpClient::Closing, FtpClient::Unconnected, FtpClient::HostLookup,
                          FtpClient::Connecting, FtpClient::Connected, FtpClient::LoggedIn}));
    slider(&w)->setValue(1);
    QVERIFY(waitForColor(&w, Qt::yellow));
    // The first frame comes back from the cache, tall again: 225 x 300.
    slider(&w)->setValue(0);
    QVERIFY(waitForColor(&w, Qt::blue, 1000));
    const QImage shot = part<QFrame>(&w, "frame")->grab().toImage();
    QVERIFY(sameColor(shot.pixelColor(150, 5), Qt::blue));
    QVERIFY(!sameColor(shot.pixelColor(5, 150), Qt::blue));

    QVERIFY(!part<QTimer>(&w, "refreshTimer")->isActive());
    const int listsBefore = log.count(FtpClient::List);
    QTest::keyClick(&w, Qt::Key_F5);
    QVERIFY(part<QTimer>(&w, "refreshTimer")->isActive());
    QVERIFY(TestSupport::waitUntil([&] { return log.count(FtpClient::List) == listsBefore + 1; },
                                   5000));
    QVERIFY(waitForStatus(&empty, QStringLiteral("no image in directory")));
    QVERIFY(!slider(&empty)->isEnabled());
}

// Three failed commands only show the error; the fourth closes the
// connection and forgets the names. Each failure counts once: the commands
// queued behind a failed one are dropped, so that after a failed login or
// change of directory nothing is listed or fetched, least of all from the
// login directory, which holds an image of its own here.
void TestImagePlayerWidget::fourthFailureResets_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("reason"); // empty: whatever the server says
    QTest::addColumn<bool>("reconnectsAtOnce");

    QTest::newRow("vanished frame") << "get" << QString() << true;
    QTest::newRow("missing day directory") << "cd" << QString() << true;
    QTest::newRow("refused login") << "login"
                                   << "Login incorrect." << false;
}

void TestImagePlayerWidget::fourthFailureResets()
{
    QFETCH(QString, failing);
    QFETCH(QString, reason);
    QFETCH(bool, reconnectsAtOnce);

    QVERIFY(writeImage(m_ftpRoot.filePath("login.png"), Qt::magenta));
    const QString day = ftpDay(QStringLiteral("failures"));
    QVERIFY(writeImage(day + "/a.png", Qt::red));
    QVERIFY(writeImage(day + "/b.png", Qt::green));
    ScriptedFtpPeer refusing;
    refusing.setScript([&](const QByteArray &command) -> ScriptedFtpPeer::Answer {
        if (command.startsWith("PASS"))
            return {"530 Login incorrect.\r\n"};
        if (command.startsWith("USER") || command.startsWith("QUIT"))
            return refusing.standardAnswer(command);
        return {"530 Log in first.\r\n"};
    });
    const QString urlTemplate =
        failing == QLatin1String("login")
            ? QStringLiteral("ftp://u:p@127.0.0.1:%1/yyyy-MM-dd/x.png").arg(refusing.port())
            : ftpTemplate(failing == QLatin1String("cd") ? QStringLiteral("nowhere")
                                                         : QStringLiteral("failures"));

    ImagePlayerWidget w(nullptr, urlTemplate, 60);
    auto *ftp = part<FtpClient>(&w, "ftp");
    CommandLog log(ftp);
    QStringList failures; // the status each failure shows
    connect(ftp, &FtpClient::commandFinished, &w, [&](int, bool error) {
        if (error)
            failures << statusText(&w);
    });
    if (failing == QLatin1String("get")) {
        // Listed names stay after the file has gone, and fetching it fails.
        QVERIFY(waitForColor(&w, Qt::green));
        QVERIFY(QFile::remove(day + "/a.png"));
        log.states.clear();
    }

    for (int failure = 1; failure <= 4; ++failure) {
        if (failing == QLatin1String("get"))
            slider(&w)->setValue(0);
        else if (failure > 1)
            refresh(&w);
        QVERIFY(TestSupport::waitUntil([&] { return failures.size() >= failure; }, 10000));
        const QString shown = failures.last();
        QVERIFY2(shown.startsWith(QLatin1String("ftp error: ") + reason) && shown.size() > 11,
                 qPrintable(shown));
        if (failure == 4)
            break;
        QTest::qWait(100);
        QCOMPARE(failures.size(), failure);
        QVERIFY(!log.states.contains(FtpClient::Closing));
        if (failing == QLatin1String("get"))
            slider(&w)->setValue(1); // from the cache
    }

    const auto closing = [&] { return log.states.indexOf(FtpClient::Closing); };
    QVERIFY(TestSupport::waitUntil(
        [&] { return closing() >= 0 && log.states.size() >= closing() + 2; }, 5000));
    if (!reconnectsAtOnce) // the pause before the next attempt says why
        QCOMPARE(statusText(&w), QStringLiteral("Unconnected"));
    QVERIFY(TestSupport::waitUntil([&] { return log.states.size() >= closing() + 3; }, 5000));
    QCOMPARE(log.states.mid(closing(), 3),
             (QList<int> {FtpClient::Closing, FtpClient::Unconnected, FtpClient::HostLookup}));
    const qint64 pause = log.times.at(closing() + 2) - log.times.at(closing() + 1);
    QVERIFY2(reconnectsAtOnce ? pause < 500 : pause >= 900, qPrintable(QString::number(pause)));
    if (failing == QLatin1String("get")) {
        QVERIFY(TestSupport::waitUntil([&] { return slider(&w)->maximum() == 0; }, 5000));
        QCOMPARE(frameColor(&w), QColor(Qt::green));
    } else {
        QCOMPARE(log.count(FtpClient::List), 0);
        QCOMPARE(log.count(FtpClient::Get), 0);
    }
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
