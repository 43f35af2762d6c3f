#include "imageplayer/imageplayerwidget.h"
#include "items/camgraphicsitem.h"
#include "net/ftpclient.h"
#include "player/playerwidget.h"
#include "player/proxysocket.h"
#include "player/scenecamproxywidget.h"
#include "player/streamsession.h"
#include "plugin/ostrelplugin.h"

#include "../overlays/simulatorpeer.h"
#include "../player/applicationproxyscope.h"
#include "../player/streamfixture.h"
#include "kernel.h"
#include "messagecapture.h"
#include "osmview.h"
#include "peerprocess.h"
#include "testsupport.h"
#include "workstationwindow.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QMainWindow>
#include <QMetaProperty>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Addresses that fail at once, so that the players made here stay idle.
const QString DeadStream = QStringLiteral("tcp://127.0.0.1:1");

void attach(QObject *plugin, QWidget *widget, bool childControls, const QPointF &pos)
{
    QVERIFY(QMetaObject::invokeMethod(plugin, "attachToScene", Q_ARG(QWidget *, widget),
                                      Q_ARG(bool, childControls), Q_ARG(QPointF, pos)));
}

QGraphicsProxyWidget *proxyOf(QWidget *widget)
{
    return qobject_cast<QGraphicsProxyWidget *>(
        qvariant_cast<QObject *>(widget->property("sceneProxyWidget")));
}

// A stand-in for a player: a layout with margins and a status line.
QWidget *makePanel(QSize size = QSize(200, 150))
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(9, 9, 9, 9);
    auto *status = new QLabel(QStringLiteral("status"), panel);
    status->setObjectName(QStringLiteral("status"));
    layout->addWidget(status);
    panel->resize(size);
    return panel;
}

// Docked, floating and on the map alike.
template<typename T>
QList<T *> everywhere()
{
    QList<T *> found;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (auto *self = qobject_cast<T *>(widget))
            found.append(self);
    }
    return found;
}

// What no text the plug-in shows or logs may hold.
const QString User = QStringLiteral("opuser");
const QString Secret = QStringLiteral("S3cret");

// FFmpeg's own log lines, which bypass the Qt message handler.
QMutex ffmpegLogMutex;
QStringList ffmpegLog;

void recordFfmpegLog(void *context, int level, const char *format, va_list arguments)
{
    if (level > AV_LOG_INFO)
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line(context, level, format, arguments, line, sizeof line, &prefix);
    QMutexLocker locker(&ffmpegLogMutex);
    ffmpegLog.append(QString::fromUtf8(line));
}

// Every text a camera's user can see in the workstation: each text property
// of every widget and action (titles, labels, tips), the players' own
// texts and the cameras' model data, from which hosts fill their lists.
QStringList visibleTexts(OstrelPlugin *plugin)
{
    QStringList texts;
    QObjectList objects;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        objects << widget;
        for (QAction *action : widget->actions())
            objects << action;
        if (auto *player = qobject_cast<PlayerWidget *>(widget))
            texts << player->warningText() << player->infoText() << player->initError();
    }
    for (const QObject *object : qAsConst(objects)) {
        const QMetaObject *meta = object->metaObject();
        // From 1: the object name, by which hosts find docks, is not shown.
        for (int i = 1; i < meta->propertyCount(); ++i) {
            if (meta->property(i).userType() == QMetaType::QString)
                texts << meta->property(i).read(object).toString();
        }
    }
    for (const CamGraphicsItem *cam : plugin->cameras()) {
        for (int column = 0; column < 4; ++column) {
            for (const int role : {Qt::DisplayRole, Qt::ToolTipRole, Qt::StatusTipRole})
                texts << cam->modelData(column, role).toString();
        }
    }
    return texts;
}

} // namespace

// Players made by the plug-in, on the map and docked, and the plug-in going
// while everything it opened still runs: nothing hangs, nothing is left
// behind, and no camera password shows anywhere. Leaks are found when the
// suite runs under LeakSanitizer.
class TestPlayerFactories : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void hostsWithoutMainWindowOrMapView();
    void onTheMap();
    void relayListensOnLoopbackOnly();
    void everythingOpenThenThePluginGoes();

private:
    std::unique_ptr<WorkstationWindow> m_window;
    std::unique_ptr<OstrelPlugin> m_plugin;
};

void TestPlayerFactories::initTestCase()
{
    av_log_set_level(AV_LOG_INFO);
    av_log_set_callback(&recordFfmpegLog);
}

void TestPlayerFactories::cleanupTestCase()
{
    av_log_set_callback(&av_log_default_callback);
}

void TestPlayerFactories::init()
{
    m_window = std::make_unique<WorkstationWindow>();
    QVERIFY(TestSupport::showWorkstation(m_window.get(), 14, QSize(800, 600)));
    m_plugin = std::make_unique<OstrelPlugin>();
}

void TestPlayerFactories::cleanup()
{
    m_plugin.reset();
    m_window.reset();
    QTRY_COMPARE_WITH_TIMEOUT(StreamSession::runningTasks(), 0, 5000);
}

// A host without a main window has nowhere to dock a player, one without a
// map view nowhere to put one: a camera asked to play makes no player, no
// detector client, no widget at all. Players on the map follow the map
// view the host shows now, when it replaces it.
void TestPlayerFactories::hostsWithoutMainWindowOrMapView()
{
    m_plugin.reset();
    m_window.reset();
    QGraphicsScene scene;
    Varka::Kernel kernel(&scene, qApp);
    auto view = std::make_unique<OsmView>(&scene);
    view->show();
    OstrelPlugin plugin;
    auto *cam = qobject_cast<CamGraphicsItem *>(plugin.createNewCamera(QPointF(37.6, 55.7), 4));
    QVERIFY(cam);
    cam->setUrl(DeadStream);
    cam->setOverlayUrl(QStringLiteral("127.0.0.1:1"));
    int widgets = QApplication::allWidgets().size();
    QVERIFY(!cam->play(false, true) && !cam->play(true, true) && !cam->play());
    QCOMPARE(QApplication::allWidgets().size(), widgets);

    plugin.setSceneCamZoomSize(14, 320, 240);
    QWidget *panel = makePanel();
    attach(&plugin, panel, false, QPointF(37.6, 55.7));
    QGraphicsProxyWidget *proxy = proxyOf(panel);
    QVERIFY(proxy);
    view.reset();
    view = std::make_unique<OsmView>(&scene);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->setZoom(13);
    QVERIFY(!proxy->isVisible());

    view.reset();
    QGraphicsView plain(&scene);
    plain.show();
    QMainWindow mainWindow;
    mainWindow.show();
    widgets = QApplication::allWidgets().size();
    QVERIFY(!cam->play(false, true) && !cam->play(true, true));
    QCOMPARE(QApplication::allWidgets().size(), widgets);
}

// Players on the map sit at the position given, else where the widget sits
// on the view, without status line or margins, at the size of the zoom
// level. Delete takes a live player off the map, Ctrl+Delete does not, nor
// does Delete in a dock; the rest go with deleteAttachedCams or the layer.
void TestPlayerFactories::onTheMap()
{
    OsmView *view = m_window->mapView();
    QPointer<QWidget> panels[] = {makePanel(), m_plugin->createCamWidget(nullptr, DeadStream),
                                  makePanel()};
    // An explicit position wins over the widget's own pixel position.
    panels[0]->move(250, 120);
    const QPoint pixel(120, 80);
    panels[2]->move(pixel + view->parentWidget()->pos());
    for (int i = 0; i < 3; ++i)
        attach(m_plugin.get(), panels[i], i == 2, i == 2 ? QPointF() : QPointF(37.6, 55.7));
    QCOMPARE(proxyOf(panels[2])->pos(), view->mapToScene(pixel));
    QGraphicsProxyWidget *proxy = proxyOf(panels[0]);
    QCOMPARE(proxy->scene(), m_window->scene());
    QVERIFY(proxy->flags() & QGraphicsItem::ItemIgnoresTransformations);
    QVERIFY(panels[0]->isVisible());
    QVERIFY(panels[0]->findChild<QLabel *>(QStringLiteral("status"))->isHidden());
    QCOMPARE(panels[0]->layout()->contentsMargins(), QMargins(0, 0, 0, 0));

    // The player's size at a zoom level, or none while hidden.
    const auto at = [&](int zoom) {
        view->setZoom(zoom);
        return proxy->isVisible() ? panels[0]->size() : QSize();
    };
    // Without sizes players keep theirs at every zoom level.
    QCOMPARE(at(3), QSize(200, 150));
    QVERIFY(QMetaObject::invokeMethod(m_plugin.get(), "setSceneCamZoomSize", Q_ARG(int, 14),
                                      Q_ARG(int, 320), Q_ARG(int, 240)));
    QCOMPARE(at(13), QSize());
    QCOMPARE(at(14), QSize(320, 240));
    // A size of 0 x 0 only lowers the threshold.
    m_plugin->setSceneCamZoomSize(12, 0, 0);
    QCOMPARE(at(12), QSize(320, 240));
    QCOMPARE(at(11), QSize());
    QCOMPARE(proxy->pos(), QPointF(37.6, 55.7));

    at(14);
    QTest::keyClick(panels[1], Qt::Key_Delete, Qt::ControlModifier);
    QTest::qWait(50);
    QVERIFY(panels[1]);
    QTest::keyClick(panels[1], Qt::Key_Delete);
    QVERIFY(QTest::qWaitFor([&] { return panels[1].isNull(); }, 5000));
    QCOMPARE(m_plugin->sceneProxies().size(), 2);
    QCOMPARE(at(14), QSize(320, 240)); // must not touch the closed one
    QVERIFY(QMetaObject::invokeMethod(m_plugin.get(), "deleteAttachedCams"));
    QVERIFY(QTest::qWaitFor([&] { return panels[0].isNull() && panels[2].isNull(); }, 5000));

    // Positions that are not finite, and the map view with what holds it or
    // is part of it (inside a widget of the host's, as hosts lay out their
    // windows), never go on the map: nothing changes.
    QVERIFY(m_window->takeCentralWidget() == view);
    auto *central = new QWidget;
    (new QVBoxLayout(central))->addWidget(view);
    m_window->setCentralWidget(central);
    const std::unique_ptr<QWidget> refused(makePanel());
    QWidget *const refusals[] = {refused.get(), m_window.get(), view, view->viewport()};
    for (QWidget *w : refusals) {
        QWidget *parent = w->parentWidget();
        attach(m_plugin.get(), w, false, QPointF(w == refused.get() ? qQNaN() : 37.6, 55.7));
        QVERIFY(!proxyOf(w));
        QCOMPARE(w->parentWidget(), parent);
    }
    QVERIFY(m_plugin->sceneProxies().isEmpty());
    const QList<QGraphicsItem *> items = m_window->scene()->items();
    QVERIFY(std::none_of(items.cbegin(), items.cend(),
                         [](const QGraphicsItem *item) { return item->isWidget(); }));

    QPointer<QWidget> docked =
        qobject_cast<QDockWidget *>(m_plugin->createCamWidget(m_window.get(), DeadStream))
            ->widget();
    QTest::keyClick(docked, Qt::Key_Delete);
    QPointer<QWidget> last = makePanel();
    attach(m_plugin.get(), last, false, QPointF(37.6, 55.7));
    QTest::qWait(50);
    QVERIFY(docked);
    m_plugin.reset();
    QVERIFY(last.isNull());
}

// The relay a player opens to keep its stream off the application's proxy
// listens on 127.0.0.1 and nowhere else, by the kernel's tables.
void TestPlayerFactories::relayListensOnLoopbackOnly()
{
    const auto camera = TestSupport::refusingPort();
    ApplicationProxyScope proxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), camera->localPort()));
    PlayerWidget player(nullptr,
                        QStringLiteral("http://127.0.0.1:%1/live").arg(camera->localPort()));
    auto *relay = player.findChild<ProxySocket *>();
    QVERIFY(relay && relay->isListening());
    const QSet<QByteArray> held = TestSupport::socketsOf(QCoreApplication::applicationPid());
    QStringList listening;
    for (const TestSupport::TcpEntry &entry : TestSupport::tcpTable()) {
        if (entry.state == TestSupport::TcpEntry::Listening
            && entry.localPort == relay->serverPort() && held.contains(entry.inode))
            listening << QString::fromLatin1(entry.localAddress);
    }
    QCOMPARE(listening, QStringList({"0100007F"}));
}

// Cameras whose video, detector and snapshot addresses carry a user name
// and password, some working and some failing in every way, open docked
// and on the map, with a wall of five more live players: no text the
// workstation shows, and nothing logged through Qt or by FFmpeg, holds the
// password. The plug-in goes with all of it running: its players go with
// it, together and promptly; the detector clients of the docks go with the
// docks, when the main window goes. Leaks show under LeakSanitizer.
void TestPlayerFactories::everythingOpenThenThePluginGoes()
{
    QTemporaryDir dir;
    QImage snapshot(160, 120, QImage::Format_RGB32);
    snapshot.fill(Qt::darkCyan);
    QVERIFY(snapshot.save(dir.filePath(QStringLiteral("snapshot.png"))));
    PeerProcess rtsp;
    QVERIFY(StreamFixture::startRtspServer(&rtsp));
    SimulatorPeer trafficStream;
    QVERIFY(trafficStream.start(
        QStringLiteral("trafficstream"),
        QStringLiteral(R"({"user": "%1", "password": "%2Pw"})").arg(User, Secret).toUtf8()));
    SimulatorPeer citiLog;
    QVERIFY(citiLog.start(QStringLiteral("citilog")));
    PeerProcess http;
    QVERIFY(http.startHttpServer(dir.path()));
    PeerProcess ftp;
    QVERIFY(ftp.startFtpServer(dir.path()));
    const auto refusing = TestSupport::refusingPort();

    // %1 credentials, %2 unparsable ones, %3 encoded ones; %4 the RTSP
    // camera, %5 the traffic-stream detector, %6 FTP, %7 HTTP, %8 a port
    // that refuses, %9 the CitiLog detector.
    const QString list =
        QStringLiteral(
            "<VarkaNetwork>"
            "<Cam url='rtsp://%1@127.0.0.1:%4/test' type='4' overlay_url='tcp://%1@127.0.0.1:%5/' "
            "image_url_template='ftp://%1@127.0.0.1:%6/yyyy-MM-dd/x.png'>Working</Cam>"
            "<Cam url='rtsp://%1@127.0.0.1:%4/test' type='5' overlay_url='tcp://@127.0.0.1:%9/' "
            "image_url_template='http://%1@127.0.0.1:%7/snapshot.png'>CitiLog</Cam>"
            "<Cam url='rtsp://%1@127.0.0.1:%8/test' type='5' overlay_url='tcp://%1@127.0.0.1:%8/' "
            "image_url_template='http://%1@127.0.0.1:%7/yyyy-MM-dd/none.png'>Failing</Cam>"
            "<Cam url='http://%2@127.0.0.1:%8/live' "
            "image_url_template='ftp://%2@127.0.0.1:%6/yyyy-MM-dd/x.png'>Unparsable</Cam>"
            "<Cam url='rtsp://%3@127.0.0.1:%8/test' "
            "image_url_template='http://%3@127.0.0.1:%7/none.png'>Encoded</Cam>"
            "</VarkaNetwork>")
            .arg(User + QLatin1Char(':') + Secret + QStringLiteral("Pw"),
                 User + QLatin1Char(':') + Secret + QStringLiteral("@Pw"),
                 User + QLatin1Char(':') + Secret + QStringLiteral("%40Pw"),
                 QString::number(rtsp.port()), QString::number(trafficStream.port()),
                 QString::number(ftp.port()), QString::number(http.port()),
                 QString::number(refusing->localPort()), QString::number(citiLog.port()))
            .replace(QLatin1String("<Cam "), QLatin1String("<Cam rtsp_tcp='true' lon='37.6' "
                                                           "lat='55.75' image_update_period='1' "));
    const QString listFile = dir.filePath(QStringLiteral("cameras.xml"));
    QVERIFY(TestSupport::writeFile(listFile, list.toUtf8()));

    MessageCapture capture;
    m_window->setPlugin(m_plugin.get());
    QVERIFY(m_window->openList(listFile));
    const QList<CamGraphicsItem *> cams = m_plugin->cameras();
    QCOMPARE(cams.size(), 5);

    // The first session sets the test camera's media up; its server trips
    // over sessions that come while it does.
    QVERIFY(cams.at(0)->play(false, false));
    QVERIFY(StreamFixture::waitForPicture(m_window->findChild<PlayerWidget *>()));
    for (CamGraphicsItem *cam : cams) {
        QVERIFY(cam == cams.at(0) || cam->play(false, false));
        QVERIFY(cam->play(true, false));
    }
    QVERIFY(cams.at(0)->play(false, true));
    QVERIFY(cams.at(1)->play(true, true));
    QCOMPARE(m_plugin->sceneProxies().size(), 2);
    // One edited address, as the properties dialog sets it.
    cams.at(4)->setUrl(QStringLiteral("rtsp://%1:%2Pw@127.0.0.1:%3/other")
                           .arg(User, Secret)
                           .arg(refusing->localPort()));

    // Every status the snapshot players show, also those that last only
    // until the next command of their FTP client, and every text on screen
    // while the players work and fail.
    QStringList shown;
    // Holds the connections below, so that no status reaches `shown` once
    // this test has returned and the players are still winding down.
    QObject listening;
    for (ImagePlayerWidget *imagePlayer : everywhere<ImagePlayerWidget>()) {
        auto *ftpClient = imagePlayer->findChild<FtpClient *>(QStringLiteral("ftp"));
        auto *status = imagePlayer->findChild<QLabel *>(QStringLiteral("status"));
        const auto note = [&shown, status] { shown.append(status->text()); };
        connect(ftpClient, &FtpClient::commandFinished, &listening, note);
        connect(ftpClient, &FtpClient::stateChanged, &listening, note);
    }
    QTimer sample;
    connect(&sample, &QTimer::timeout, this, [&] { shown += visibleTexts(m_plugin.get()); });
    sample.start(250);
    // Until each failure and each working source has shown.
    const QRegularExpression seen[] = {
        QRegularExpression(QStringLiteral("^ftp error: Authentication failed\\.")),
        QRegularExpression(QStringLiteral("^Error ffmpeg initialization: ")),
        QRegularExpression(QStringLiteral("server replied: File not found$")),
        QRegularExpression(QStringLiteral("^url '.*' is invalid$")),
        QRegularExpression(QStringLiteral("^new image loaded at"))};
    QVERIFY(TestSupport::waitUntil(
        [&] {
            return std::all_of(std::cbegin(seen), std::cend(seen),
                               [&](const QRegularExpression &text) {
                                   return !shown.filter(text).isEmpty();
                               })
                   && trafficStream.timeOf(QStringLiteral("recv 2 sm data=on")) >= 0
                   && citiLog.timeOf(QStringLiteral("recv 1 <CTL source")) >= 0;
        },
        20000));
    // A little longer, for refreshes and reconnections to come round.
    QTest::qWait(1000);
    sample.stop();
    shown += visibleTexts(m_plugin.get());

    // Five more live cameras make a wall.
    m_plugin->setMaxStreamCount(12);
    const QList<PlayerWidget *> before = everywhere<PlayerWidget>();
    QCOMPARE(before.size(), 6);
    std::vector<std::unique_ptr<PeerProcess>> wall;
    for (int i = 0; i < 5; ++i) {
        wall.push_back(std::make_unique<PeerProcess>());
        QVERIFY(StreamFixture::startOneShotServer(wall.back().get(), QStringLiteral("http"),
                                                  "320x240"));
        const quint16 port = wall.back()->port();
        QVERIFY(m_plugin->createCamWidget(m_window.get(), StreamFixture::oneShotAddress(port)));
    }
    for (PlayerWidget *player : everywhere<PlayerWidget>())
        QVERIFY(before.contains(player) || StreamFixture::waitForPicture(player));

    // A dock closed just before, its deletion still pending when the
    // plug-in goes. All streams stop at once; the wait (up to 3 s a stream)
    // is paid once.
    m_window->findChildren<PlayerWidget *>().constFirst()->parentWidget()->close();
    QElapsedTimer elapsed;
    elapsed.start();
    m_plugin.reset();
    QVERIFY2(elapsed.elapsed() < 4000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(everywhere<PlayerWidget>().isEmpty());
    QVERIFY(everywhere<ImagePlayerWidget>().isEmpty());
    QVERIFY(everywhere<SceneCamProxyWidget>().isEmpty());
    QCOMPARE(StreamSession::runningTasks(), 0);
    // The on-map player took its detector client with it.
    QVERIFY(trafficStream.waitForLine(QStringLiteral("closed 2"), 5000));

    // Without a plug-in the docks and their detector clients still work,
    // and go with the main window.
    QTest::qWait(200);
    elapsed.restart();
    m_window.reset();
    QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(trafficStream.waitForLine(QStringLiteral("closed 1"), 5000));
    QVERIFY(citiLog.waitForLine(QStringLiteral("closed 1"), 5000));
    QVERIFY(everywhere<QDockWidget>().isEmpty());

    QMutexLocker locker(&ffmpegLogMutex);
    const QRegularExpression credentials(Secret + QLatin1Char('|') + User + QLatin1Char(':'),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QStringList &texts : {shown, capture.messages(), ffmpegLog})
        QVERIFY2(texts.filter(credentials).isEmpty(),
                 qPrintable(texts.filter(credentials).join('\n')));
}

QTEST_MAIN(TestPlayerFactories)
#include "tst_playerfactories.moc"
