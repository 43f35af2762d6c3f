#include "items/camgraphicsitem.h"
#include "overlays/axistrafficstreamoverlay.h"
#include "overlays/citilogovelay.h"
#include "player/playerwidget.h"
#include "player/scenecamproxywidget.h"

#include "../overlays/simulatorpeer.h"
#include "../player/streamfixture.h"
#include "livesystem.h"
#include "osmview.h"
#include "peerprocess.h"
#include "testsupport.h"

#include <QDateEdit>
#include <QDir>
#include <QDockWidget>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

int countColour(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += (line[x] & 0xffffff) == (colour & 0xffffff);
    }
    return count;
}

QImage shot(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool waitForSnapshot(QWidget *imagePlayer)
{
    auto *status = imagePlayer->findChild<QLabel *>(QStringLiteral("status"));
    return QTest::qWaitFor(
        [&] { return status->text().startsWith(QStringLiteral("new image loaded at")); }, 15000);
}

} // namespace

// The whole path from a camera on the map to its video with the detector's
// overlay, with a real stream, real detectors and real snapshot servers.
class TestPlayCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void doubleClickOpensVideoWithOverlay_data();
    void doubleClickOpensVideoWithOverlay();
    void playersOnTheMap();
    void playerStatesReachTheMap();

private:
    QTemporaryDir m_dir;
    PeerProcess m_rtsp;
    PeerProcess m_http;
    PeerProcess m_ftp;
    SimulatorPeer m_trafficStream;
    SimulatorPeer m_citiLog;
    TestSupport::CamListBuilder m_list;
    std::unique_ptr<LiveSystem> m_system;
};

void TestPlayCamera::initTestCase()
{
    QVERIFY(StreamFixture::startRtspServer(&m_rtsp));
    QVERIFY(m_trafficStream.start(QStringLiteral("trafficstream")));
    QVERIFY(m_citiLog.start(QStringLiteral("citilog")));

    QImage snapshot(320, 240, QImage::Format_RGB32);
    snapshot.fill(QColor(30, 120, 200));
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("http")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("ftp/cams/") + day));
    QVERIFY(snapshot.save(m_dir.filePath(QStringLiteral("http/snapshot.png"))));
    QVERIFY(snapshot.save(m_dir.filePath(QStringLiteral("ftp/cams/%1/img_0001.png").arg(day))));
    QVERIFY(m_http.startHttpServer(m_dir.filePath(QStringLiteral("http"))));
    QVERIFY(m_ftp.startFtpServer(m_dir.filePath(QStringLiteral("ftp"))));

    const QByteArray rtsp = "url='rtsp://127.0.0.1:" + QByteArray::number(m_rtsp.port()) + "/test'";
    const QByteArray http = "image_url_template='http://127.0.0.1:"
                            + QByteArray::number(m_http.port()) + "/snapshot.png'";
    const QByteArray ftp =
        "image_url_template='ftp://user:pass@127.0.0.1:" + QByteArray::number(m_ftp.port())
        + "/cams/yyyy-MM-dd/x.png' image_update_period='5'";
    m_list
        .add("Traffic stream", 37.6, 55.75,
             rtsp + " type='4' ang='90' overlay_url='" + m_trafficStream.url().toUtf8() + "' "
                 + http)
        .add("CitiLog", 37.61, 55.75,
             rtsp + " type='5' ang='180' overlay_url='" + m_citiLog.url(QString()).toUtf8() + "'")
        .add("No detector", 37.62, 55.75, rtsp + " type='4'")
        .add("Plates", 37.63, 55.75, rtsp + " type='2' " + ftp);
}

void TestPlayCamera::init()
{
    m_system = std::make_unique<LiveSystem>();
    QVERIFY(m_system->show(15, QSize(1000, 700)));
    QVERIFY(m_system->load(m_list));
    QCOMPARE(m_system->plugin->cameras().size(), 4);
}

void TestPlayCamera::cleanup()
{
    m_system.reset();
}

void TestPlayCamera::doubleClickOpensVideoWithOverlay_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("detector");
    QTest::newRow("traffic stream") << "Traffic stream" << QByteArray("AxisTrafficStreamOverlay");
    // CitiLog draws only once a zone has changed.
    QTest::newRow("CitiLog") << "CitiLog" << QByteArray("CitiLogOvelay");
}

// A double-click on the camera opens its player in a dock titled with the
// camera's name and named after its address. Zones show in green over the
// picture; the detector turns one red. Closing the dock takes the player and
// the detector client with it.
void TestPlayCamera::doubleClickOpensVideoWithOverlay()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, detector);
    SimulatorPeer &peer = detector.startsWith("Axis") ? m_trafficStream : m_citiLog;
    CamGraphicsItem *cam = m_system->camera(name);
    OsmView *view = m_system->window->mapView();
    view->centerOn(cam->scenePos());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                       view->mapFromScene(cam->scenePos()));
    QPointer<PlayerWidget> player = m_system->window->findChild<PlayerWidget *>();
    QVERIFY(player && StreamFixture::waitForPicture(player));
    QWidget *dock = player->parentWidget();
    QCOMPARE(dock->windowTitle(), name);
    QCOMPARE(dock->objectName(), cam->url());
    QPointer<QObject> client;
    for (QObject *child : dock->findChildren<QObject *>()) {
        if (child->inherits(detector))
            client = child;
    }
    QVERIFY(client);
    if (detector.startsWith("Axis"))
        QVERIFY(QTest::qWaitFor([&] { return countColour(shot(player), 0x00ff00) > 50; }, 10000));
    QCOMPARE(countColour(shot(player), 0xff0000), 0);
    peer.command(detector.startsWith("Axis") ? "set 2 1" : "set 1 1");
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QImage image = shot(player);
            return countColour(image, 0xff0000) > 50 && countColour(image, 0x00ff00) > 50;
        },
        10000));

    const int closedBefore = peer.lines(QStringLiteral("closed ")).size();
    dock->close();
    QVERIFY(QTest::qWaitFor([&] { return player.isNull() && client.isNull(); }, 10000));
    QVERIFY(TestSupport::waitUntil(
        [&] { return peer.lines(QStringLiteral("closed ")).size() > closedBefore; }, 5000));
}

void TestPlayCamera::playersOnTheMap()
{
    CamGraphicsItem *cam = m_system->camera(QStringLiteral("Traffic stream"));
    CamGraphicsItem *plates = m_system->camera(QStringLiteral("Plates"));
    QVERIFY(cam->play(false, true));
    QVERIFY(plates->play(true, true));
    QCOMPARE(m_system->plugin->sceneProxies().size(), 2);

    SceneCamProxyWidget *live = m_system->plugin->sceneProxies().at(0);
    SceneCamProxyWidget *images = m_system->plugin->sceneProxies().at(1);
    QCOMPARE(live->pos(), cam->scenePos());
    QCOMPARE(images->pos(), plates->scenePos());
    QVERIFY(qobject_cast<PlayerWidget *>(live->widget()));
    QCOMPARE(live->widget()->windowTitle(), QStringLiteral("Traffic stream"));
    QVERIFY(live->widget()->findChild<AxisTrafficStreamOverlay *>());
    QVERIFY(images->widget()->inherits("ImagePlayerWidget"));

    // The snapshot player's controls take presses on the map: a press on
    // one does not select the player.
    OsmView *view = m_system->window->mapView();
    view->centerOn(plates->scenePos());
    auto *date = images->widget()->findChild<QDateEdit *>(QStringLiteral("dateEdit"));
    QVERIFY(date && date->isVisible());
    // The proxies ignore the view's scale, so map through the device transform.
    const QPoint dateOnView = images->deviceTransform(view->viewportTransform())
                                  .map(images->subWidgetRect(date).center())
                                  .toPoint();
    QCOMPARE(view->itemAt(dateOnView), static_cast<QGraphicsItem *>(images));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, dateOnView);
    QVERIFY(!images->isSelected());
    QCOMPARE(images->pos(), plates->scenePos());

    // A live player has no usable controls: a press selects it for dragging.
    view->centerOn(cam->scenePos());
    const QPoint liveOnView = live->deviceTransform(view->viewportTransform())
                                  .map(live->boundingRect().center())
                                  .toPoint();
    QCOMPARE(view->itemAt(liveOnView), static_cast<QGraphicsItem *>(live));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, liveOnView);
    QVERIFY(live->isSelected());
    auto *livePlayer = qobject_cast<PlayerWidget *>(live->widget());
    QVERIFY(StreamFixture::waitForPicture(livePlayer));

    // Zoomed in, it is still moved by a drag, and its picture stays put.
    QTest::keyClick(livePlayer, Qt::Key_Plus);
    QVERIFY(livePlayer->zoom().isZoomed());
    const QRectF part = livePlayer->zoom().part();
    TestSupport::drag(view->viewport(), liveOnView, QPoint(40, 30));
    QVERIFY(live->pos() != cam->scenePos());
    QCOMPARE(live->anchorPos(), live->pos());
    QCOMPARE(livePlayer->zoom().part(), part);
    QVERIFY(waitForSnapshot(images->widget())); // from the FTP server
}

// The cameras of an open player's address show its state, through the
// layer: a badge on the map, and a column of modelData for the host's lists. Neither a camera
// without a detector address nor one shown as snapshots starts a detector
// client.
void TestPlayCamera::playerStatesReachTheMap()
{
    const auto state = [](CamGraphicsItem *cam) {
        return cam->modelData(CamGraphicsItem::StateColumn, Qt::UserRole).toString();
    };
    const int connectionsBefore = m_trafficStream.lines(QStringLiteral("connected")).size();
    CamGraphicsItem *cam = m_system->camera(QStringLiteral("No detector"));
    QCOMPARE(cam->playerState(), CamGraphicsItem::NoPlayer);
    QSignalSpy changes(m_system->plugin.get(), &OstrelPlugin::cameraStateChanged);
    QVERIFY(cam->play());
    QVERIFY(StreamFixture::waitForPicture(m_system->window->findChild<PlayerWidget *>()));
    QTRY_COMPARE(cam->playerState(), CamGraphicsItem::Playing);
    QCOMPARE(cam->modelData(CamGraphicsItem::StateColumn, Qt::DisplayRole).toString(),
             QStringLiteral("playing"));
    // The list's cameras all share the address.
    for (CamGraphicsItem *other : m_system->plugin->cameras())
        QCOMPARE(state(other), QStringLiteral("playing"));
    QVERIFY(changes.count() >= m_system->plugin->cameras().size());

    // The camera stops sending, and comes back.
    m_rtsp.pause();
    QTRY_COMPARE_WITH_TIMEOUT(state(cam), QStringLiteral("stale"), 8000);
    m_system->window->mapView()->centerOn(cam->scenePos());
    QVERIFY(countColour(shot(m_system->window->mapView()->viewport()), qRgb(255, 193, 7)) > 10);
    m_rtsp.resume();
    QTRY_COMPARE_WITH_TIMEOUT(cam->playerState(), CamGraphicsItem::Playing, 10000);

    // A camera that cannot be opened fails on its own.
    auto *broken =
        qobject_cast<CamGraphicsItem *>(m_system->plugin->createNewCamera(cam->scenePos(), 1));
    broken->setUrl(QStringLiteral("pipe:0"));
    QVERIFY(broken->play());
    QTRY_COMPARE(state(broken), QStringLiteral("failed"));
    QCOMPARE(cam->playerState(), CamGraphicsItem::Playing);

    QVERIFY(m_system->camera(QStringLiteral("Traffic stream"))->play(true));
    auto *snapshots = m_system->window->findChild<QWidget *>(QStringLiteral("ImagePlayerWidget"));
    QVERIFY(snapshots && waitForSnapshot(snapshots)); // from the HTTP server
    QVERIFY(m_system->window->findChildren<AxisTrafficStreamOverlay *>().isEmpty());
    QCOMPARE(m_trafficStream.lines(QStringLiteral("connected")).size(), connectionsBefore);

    // Closing the players takes the states away.
    for (QDockWidget *dock : m_system->window->findChildren<QDockWidget *>()) {
        if (qobject_cast<PlayerWidget *>(dock->widget()))
            dock->close();
    }
    QTRY_COMPARE(cam->playerState(), CamGraphicsItem::NoPlayer);
    QTRY_COMPARE(broken->playerState(), CamGraphicsItem::NoPlayer);
    QCOMPARE(state(cam), QString());
}

QTEST_MAIN(TestPlayCamera)
#include "tst_playcamera.moc"
