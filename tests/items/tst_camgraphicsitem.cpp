#include "items/camgraphicsitem.h"
#include "items/camviewarea.h"
#include "items/iconfilecache.h"
#include "items/sectorcover.h"
#include "plugin/ostrelplugin.h"

#include "messagecapture.h"
#include "osmview.h"
#include "testsupport.h"
#include "workstationwindow.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

#include <sys/stat.h>

namespace {

const QColor Background(200, 200, 200);
// A map host's scene spans the world, so that the view can be centred anywhere.
const QRectF World(-180, -90, 360, 180);

// Bounding box of the pixels that differ from the background around `centre`.
QRect paintedBox(const QImage &shot, const QPoint &centre, int reach = 40)
{
    QRect box;
    const QColor background = Background;
    for (int y = centre.y() - reach; y <= centre.y() + reach; ++y) {
        for (int x = centre.x() - reach; x <= centre.x() + reach; ++x) {
            if (shot.valid(x, y) && QColor(shot.pixel(x, y)) != background)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Whether `box` measures width x height, give or take a pixel.
bool measures(const QRect &box, int width, int height)
{
    if (qAbs(box.width() - width) <= 1 && qAbs(box.height() - height) <= 1)
        return true;
    qWarning() << "painted" << box.size();
    return false;
}

// The 54-byte header of a 24-bit BMP that claims `width` x `height` pixels.
QByteArray bmpHeader(qint32 width, qint32 height)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 pixels = 3u * quint32(width) * quint32(height);
    out.writeRawData("BM", 2);
    out << quint32(54 + pixels) << quint32(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0) << pixels
        << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    return bytes;
}

QByteArray png(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Metres to degrees of latitude for the radius of the slice.
constexpr double DegreesPerMetre = 9.013216033298552e-6;

QPointF onScreen(double degrees, double length)
{
    const double a = qDegreesToRadians(degrees);
    return QPointF(std::cos(a) * length, -std::sin(a) * length); // y grows downwards
}

// Metres east and north of a point, `degrees` counter-clockwise from east.
QPointF towards(double degrees, double metres)
{
    const double a = qDegreesToRadians(degrees);
    return QPointF(std::cos(a) * metres, std::sin(a) * metres);
}

} // namespace

class TestCamGraphicsItem : public QObject
{
    Q_OBJECT

private slots:
    void displayedAddress_data();
    void displayedAddress();
    void icons();
    void iconFiles_data();
    void iconFiles();
    void zoomSwitchesIcon_data();
    void zoomSwitchesIcon();
    void sectorFollowsCamera();
    void movingAndDragging_data();
    void movingAndDragging();
    void coverOfThePoint_data();
    void coverOfThePoint();
    void coverInAnyView_data();
    void coverInAnyView();
};

// Column 1 of the host's list: the address without its credentials, also
// when a raw password holds what a URL parser takes for its end.
void TestCamGraphicsItem::displayedAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    const QString plain = QStringLiteral("rtsp://10.1.1.1:554/live?ch=1");
    QTest::newRow("none") << plain << plain;
    QTest::newRow("user only") << QStringLiteral("rtsp://admin@10.1.1.1:554/live?ch=1") << plain;
    QTest::newRow("empty user") << QStringLiteral("rtsp://@10.1.1.1:554/live?ch=1") << plain;
    QTest::newRow("encoded") << QStringLiteral("rtsp://admin:p%40ss@10.1.1.1:554/live?ch=1")
                             << plain;
    for (const char *password : {"p@ss", "p/ss", "p#ss", "p?ss", "@/#?:"}) {
        QTest::addRow("with %s", password)
            << QStringLiteral("rtsp://admin:%1@10.1.1.1:554/live?ch=1").arg(password) << plain;
    }
    QTest::newRow("no scheme") << QStringLiteral("admin:pw@10.1.1.1:554/live")
                               << QStringLiteral("10.1.1.1:554/live");
    // An '@' after the host costs the host, never a password.
    QTest::newRow("@ in path") << QStringLiteral("rtsp://10.1.1.1/live@main")
                               << QStringLiteral("rtsp://main");
    QTest::newRow("empty") << QString() << QString();
}

void TestCamGraphicsItem::displayedAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    CamGraphicsItem cam(QPointF(), QStringLiteral("rtsp://old:pw@10.9.9.9/"), 1, 0.0);
    cam.setUrl(url);
    QCOMPARE(cam.modelData(1, Qt::DisplayRole).toString(), shown);
    QCOMPARE(cam.url(), url);
}

// Types 2 and 3 have icons of their own, all others that of type 1; the
// second icon is the directional one, turned, or the plain one for a camera
// without a direction.
void TestCamGraphicsItem::icons()
{
    const auto image = [](int type, double angle, int index) {
        return CamGraphicsItem(QPointF(), QString(), type, angle).icon(index).toImage();
    };
    QCOMPARE(image(9, 0, 0), image(1, 0, 0));
    QVERIFY(image(2, 0, 0) != image(1, 0, 0));
    QVERIFY(image(3, 0, 0) != image(2, 0, 0));
    QVERIFY(image(3, 0, 1) != image(3, 0, 0));
    QVERIFY(image(3, 90, 1) != image(3, 0, 1));
    QCOMPARE(image(3, qQNaN(), 1), image(3, 0, 0));

    // Setting the type takes 1 to 5 only, and remakes the icons.
    CamGraphicsItem cam(QPointF(), QString(), 3, 90.0);
    QCOMPARE(cam.boundingRect(), QRectF(-16, -16, 32, 32));
    cam.setType(0);
    QCOMPARE(cam.cameraType(), 1);
    QCOMPARE(cam.icon(1).toImage(), image(1, 90, 1));
}

// Custom icon files are hostile: only a regular file of at most 1 MiB with
// at most 256 pixels a side is decoded, once for every camera naming it.
void TestCamGraphicsItem::iconFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason"); // empty: the icon is taken

    QTest::newRow("at the size cap") << "icon.png" << png(QSize(256, 256)) << QString();
    QTest::newRow("a mebibyte") << "icon.png"
                                << png(QSize(256, 256)).leftJustified(1024 * 1024, '\0')
                                << QString();
    QTest::newRow("wider") << "icon.png" << png(QSize(257, 1)) << "257 x 1 pixels";
    // A few bytes that would decode to 16000 x 16000 pixels, 1 GB.
    QTest::newRow("bomb") << "icon.bmp" << bmpHeader(16000, 16000) << "16000 x 16000 pixels";
    QTest::newRow("over a mebibyte")
        << "icon.png" << png(QSize(8, 8)).leftJustified(1024 * 1024 + 1, '\0') << "larger than";
    QTest::newRow("not an image") << "icon.png" << QByteArray(100, 'x') << "no image size";
    QTest::newRow("missing") << "missing.png" << QByteArray() << "no such file";
    // Special files are never opened: a FIFO would block the load for ever.
    QTest::newRow("fifo") << "fifo" << QByteArray() << "not a regular file";
    QTest::newRow("device") << "/dev/zero" << QByteArray() << "not a regular file";
    QTest::newRow("directory") << "." << QByteArray() << "not a regular file";
}

void TestCamGraphicsItem::iconFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(name);
    if (name == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (!content.isEmpty())
        QVERIFY(TestSupport::writeFile(path, content));

    // Relative paths are read in the folder given, and kept as given.
    CamGraphicsItem first(QPointF(), QString(), 1, 90.0);
    CamGraphicsItem second(QPointF(), QString(), 1, 90.0);
    const QImage builtin = first.icon(0).toImage();
    MessageCapture capture;
    first.setIconFiles(name, QString(), dir.path());
    second.setIconFiles(name, QString(), dir.path());
    QCOMPARE(first.bigPixmapPath(), name);

    if (reason.isEmpty()) {
        QCOMPARE(first.icon(0).size(), QSize(256, 256));
        // One decoded and one turned copy for both cameras.
        QCOMPARE(second.icon(0).cacheKey(), first.icon(0).cacheKey());
        QCOMPARE(second.icon(1).cacheKey(), first.icon(1).cacheKey());
        QVERIFY(first.icon(1).cacheKey() != first.icon(0).cacheKey());
        // Turning the camera keeps its own icon.
        first.setAngle(45);
        QCOMPARE(first.icon(1).size(), QSize(256, 256));
        // A file written anew is read anew.
        QVERIFY(TestSupport::writeFile(path, png(QSize(8, 8))));
        second.setIconFiles(name, QString(), dir.path());
        QCOMPARE(second.icon(0).size(), QSize(8, 8));
    } else {
        QCOMPARE(first.icon(0).toImage(), builtin);
        QVERIFY2(capture.contains(QStringLiteral("Error loading pixmaps: ") + reason),
                 qPrintable(capture.messages().join('\n')));
    }
}

// A camera on its own draws itself; one of the layer is drawn by its type
// group, which must choose the icon as the camera would.
void TestCamGraphicsItem::zoomSwitchesIcon_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<int>("crowd"); // cameras stacked on it
    QTest::newRow("on its own") << false << 0;
    QTest::newRow("in its type group") << true << 0;
    // So many icons on one spot that only the topmost is drawn, and the
    // selected one.
    QTest::newRow("under a crowd") << true << 7000;
}

void TestCamGraphicsItem::zoomSwitchesIcon()
{
    QFETCH(bool, grouped);
    QFETCH(int, crowd);
    WorkstationWindow window;
    window.scene()->setSceneRect(World);
    window.scene()->setBackgroundBrush(Background);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    OsmView *view = window.mapView();
    OstrelPlugin plugin;

    CamGraphicsItem *cam = nullptr;
    if (grouped) {
        cam = qobject_cast<CamGraphicsItem *>(plugin.createNewCamera(QPointF(37.6, 55.75)));
        cam->removeView();
        for (int i = 0; i < crowd; ++i)
            qobject_cast<CamGraphicsItem *>(plugin.createNewCamera(cam->pos()))->removeView();
    } else {
        cam = new CamGraphicsItem(QPointF(37.6, 55.75), QString(), 1, 0.0);
        window.scene()->addItem(cam);
    }
    const auto render = [&](double scale) {
        view->setTransform(QTransform::fromScale(scale, -scale * 1.8));
        view->centerOn(cam);
        const QImage shot = view->viewport()->grab().toImage();
        return paintedBox(shot, view->mapFromScene(cam->scenePos()));
    };
    // The opaque parts of the icons are 30 x 25 and 22 x 16 pixels.
    QVERIFY(measures(render(3999.9), 30, 25));
    QCOMPARE(cam->iconIndex(), 0);
    QVERIFY(measures(render(4000), 22, 16));
    QCOMPARE(cam->iconIndex(), 1);

    // The selection frame follows the icon that shows.
    cam->setSelected(true);
    QVERIFY(measures(render(4000), 25, 25));
    QVERIFY(measures(render(3999.9), 33, 33));
}

void TestCamGraphicsItem::sectorFollowsCamera()
{
    MessageCapture capture;
    WorkstationWindow window;
    OstrelPlugin plugin;
    auto *cam = qobject_cast<CamGraphicsItem *>(plugin.createNewCamera(QPointF(37.6, 55.7)));

    // The view parameters change the slice; NaN changes nothing.
    const QPainterPath before = cam->viewArea()->path();
    cam->setViewAngle(qQNaN());
    cam->setViewRadius(qInf());
    QCOMPARE(cam->viewArea()->path(), before);
    cam->setAngle(90);
    QVERIFY(cam->viewArea()->path() != before);
    const double height = cam->viewArea()->path().boundingRect().height();
    cam->setViewRadius(20);
    QVERIFY(cam->viewArea()->path().boundingRect().height() > 1.9 * height);

    // Shown while selected or always, and never while the camera is hidden.
    CamViewArea *sector = cam->viewArea();
    QVERIFY(!sector->isVisible());
    cam->setSelected(true);
    QVERIFY(sector->isVisible());
    cam->hide();
    QVERIFY(!sector->isVisible());
    cam->show();
    QVERIFY(!sector->isVisible()); // hiding deselected it
    plugin.setViewAreaAlwaysVisible(true);
    QVERIFY(sector->isVisible());
    cam->setSelected(true);
    cam->setSelected(false);
    QVERIFY(sector->isVisible());

    // A new sector replaces the old one and shows at once.
    cam->setView(90, 100);
    QVERIFY(cam->viewArea()->isVisible());
    QCOMPARE(window.scene()->items().size(), 3); // group, camera, sector
    delete cam;
    QCOMPARE(window.scene()->items().size(), 1);

    // The slice needs a direction, and a view of a scene to be drawn in.
    auto *undirected = new CamGraphicsItem(QPointF(1, 1), QString(), 1, qQNaN());
    window.scene()->addItem(undirected);
    undirected->setView(40, 100);
    QVERIFY(undirected->viewArea()->path().isEmpty());

    // A camera in a group outside any scene waits for the group's scene.
    QGraphicsRectItem *group = new QGraphicsRectItem;
    auto *grouped = new CamGraphicsItem(QPointF(37.6, 55.75), QString(), 1, 0.0, group);
    grouped->setView(30, 100);
    QVERIFY(!grouped->viewArea()->scene());
    QVERIFY(grouped->viewArea()->path().isEmpty());
    group->setPos(0.5, 0.25);
    window.scene()->addItem(group);
    QCOMPARE(grouped->viewArea()->scene(), window.scene());
    QCOMPARE(grouped->viewArea()->pos(), QPointF(38.1, 56.0));
    QVERIFY(!grouped->viewArea()->path().isEmpty());

    // In a scene without a view the slice stays empty until a change after
    // a view exists; a view that squashes the map flat cannot be mapped back.
    QGraphicsScene bare;
    bare.addItem(group);
    QCOMPARE(grouped->viewArea()->scene(), &bare);
    QVERIFY(!window.scene()->items().contains(grouped->viewArea()));
    grouped->setView(40, 100);
    QVERIFY(grouped->viewArea()->path().isEmpty());
    QGraphicsView view(&bare);
    view.scale(1000, -1000);
    QVERIFY(grouped->viewArea()->path().isEmpty());
    grouped->setViewAngle(50);
    QVERIFY(!grouped->viewArea()->path().isEmpty());
    view.setTransform(QTransform::fromScale(0, 0));
    grouped->setViewAngle(60);
    QVERIFY(grouped->viewArea()->path().isEmpty());
    QVERIFY2(capture.messages().isEmpty(), qPrintable(capture.messages().join('\n')));

    // Whoever deletes the sector, the camera forgets it.
    delete grouped->viewArea();
    QVERIFY(!grouped->viewArea());
    grouped->setView(30, 100);
    bare.clear();
    QVERIFY(bare.items().isEmpty());
}

// A camera of the layer is hit where its icon shows, whatever the zoom and
// also just after the zoom changed; a drag moves it only when it is movable.
void TestCamGraphicsItem::movingAndDragging_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("zoomBefore"); // shown at this zoom first, then zoomed
    QTest::newRow("zoom 5, a country") << 5 << 5;
    QTest::newRow("zoom 12, plain icon") << 12 << 12;
    QTest::newRow("zoom 13, turned icon") << 13 << 13;
    QTest::newRow("zoomed out, not yet painted") << 9 << 17;
    QTest::newRow("zoomed in, not yet painted") << 17 << 9;
}

void TestCamGraphicsItem::movingAndDragging()
{
    QFETCH(int, zoom);
    QFETCH(int, zoomBefore);
    WorkstationWindow window;
    window.scene()->setSceneRect(World);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    OstrelPlugin plugin;
    OsmView *view = window.mapView();
    view->setReferenceLatitude(55.7);
    view->setZoom(zoomBefore);

    auto *cam = qobject_cast<CamGraphicsItem *>(plugin.createNewCamera(QPointF(37.6, 55.7)));
    // A neighbour 40 pixels to the east, and one off the screen.
    const double pixel = 1.0 / OsmView::pixelsPerDegree(zoom);
    auto *east =
        qobject_cast<CamGraphicsItem *>(plugin.createNewCamera(QPointF(37.6 + 40 * pixel, 55.7)));
    auto *far = qobject_cast<CamGraphicsItem *>(plugin.createNewCamera(QPointF(-70, -30)));
    CamViewArea *sector = cam->viewArea();
    view->centerOn(cam);
    view->viewport()->grab();
    view->setZoom(zoom);
    view->centerOn(cam);
    QWidget *viewport = view->viewport();
    const QPoint centre = view->mapFromScene(cam->scenePos());
    const int half = zoom >= 13 ? 12 : 16;

    // Hit on its icon, to its edges, and not beside it.
    for (const QPoint &offset : {QPoint(0, 0), QPoint(half - 2, 0), QPoint(0, 2 - half)}) {
        QCOMPARE(view->itemAt(centre + offset), static_cast<QGraphicsItem *>(cam));
        QVERIFY(window.scene()->items(view->mapToScene(centre + offset)).contains(cam));
    }
    QCOMPARE(view->itemAt(centre + QPoint(40, 0)), static_cast<QGraphicsItem *>(east));
    QVERIFY(!window.scene()->items(view->mapToScene(centre + QPoint(half + 2, 0))).contains(cam));
    QVERIFY(!window.scene()->items(view->mapToScene(centre + QPoint(0, 20))).contains(cam));

    // A rubber band takes the cameras it touches and no other.
    const auto select = [&](const QRect &band) {
        QPainterPath area;
        area.addPolygon(view->mapToScene(band));
        window.scene()->setSelectionArea(area, Qt::IntersectsItemShape, view->viewportTransform());
        return window.scene()->selectedItems();
    };
    QCOMPARE(select(QRect(centre - QPoint(30, 30), QSize(20, 20))), QList<QGraphicsItem *>({cam}));
    QCOMPARE(select(QRect(centre + QPoint(half + 2, -5), QSize(3, 10))).size(), 0);
    QCOMPARE(select(QRect(centre - QPoint(5, 5), QSize(50, 10))).size(), 2);
    window.scene()->clearSelection();
    // A camera far from the others of its type is found there too.
    QVERIFY(window.scene()->items(far->scenePos()).contains(far));

    const auto drag = [&] {
        TestSupport::drag(viewport, view->mapFromScene(cam->scenePos()), QPoint(-50, 0));
    };

    // Not movable: a drag leaves it, and the layer is not changed.
    plugin.setChanged(false);
    drag();
    QCOMPARE(cam->pos(), QPointF(37.6, 55.7));
    QVERIFY(!plugin.isChanged());

    QVERIFY(cam->setProperty("movable", true));
    const QPointF start = cam->pos();
    drag();
    QVERIFY(cam->pos().x() < start.x());
    QCOMPARE(cam->pos().y(), start.y());
    QCOMPARE(sector->pos(), cam->scenePos());
    QVERIFY(plugin.isChanged());
    // Found where it went, and no longer where it was.
    QCOMPARE(view->itemAt(view->mapFromScene(cam->scenePos())), static_cast<QGraphicsItem *>(cam));
    QVERIFY(!window.scene()->items(view->mapToScene(centre)).contains(cam));
}

void TestCamGraphicsItem::coverOfThePoint_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("opening");
    QTest::addColumn<double>("radius");
    QTest::addColumn<QPointF>("metres"); // east and north of the camera
    QTest::addColumn<bool>("covered");
    // Clear of the outline, where the drawn slice must agree.
    QTest::addColumn<bool>("drawn");

    const double nan = qQNaN();
    QTest::newRow("0 looks west") << 0.0 << 60.0 << 200.0 << QPointF(-150, 0) << true << true;
    QTest::newRow("0, behind") << 0.0 << 60.0 << 200.0 << QPointF(150, 0) << false << true;
    QTest::newRow("inside an edge") << 90.0 << 60.0 << 200.0 << towards(62, 150) << true << true;
    QTest::newRow("outside an edge") << 90.0 << 60.0 << 200.0 << towards(58, 150) << false << true;
    QTest::newRow("on an edge") << 90.0 << 60.0 << 200.0 << towards(120, 100) << true << false;
    QTest::newRow("on the arc") << 90.0 << 60.0 << 200.0 << QPointF(0, 200) << true << false;
    QTest::newRow("past the arc") << 90.0 << 60.0 << 200.0 << QPointF(0, 203) << false << true;
    QTest::newRow("at the camera") << 90.0 << 60.0 << 200.0 << QPointF(0, 0) << true << false;
    // Around west the screen's angles wrap from 180 to -180.
    QTest::newRow("350, south of west")
        << 350.0 << 40.0 << 200.0 << towards(205, 150) << true << true;
    QTest::newRow("350, north of west")
        << 350.0 << 40.0 << 200.0 << towards(165, 150) << false << true;
    QTest::newRow("450 is 90") << 450.0 << 20.0 << 200.0 << QPointF(0, 150) << true << true;
    QTest::newRow("wide, the gap behind")
        << 90.0 << 300.0 << 200.0 << QPointF(0, -150) << false << true;
    QTest::newRow("full disc") << 33.0 << 360.0 << 200.0 << towards(213, 150) << true << true;
    QTest::newRow("negative opening")
        << 90.0 << -60.0 << 200.0 << towards(100, 150) << true << true;
    QTest::newRow("negative radius") << 90.0 << 60.0 << -200.0 << QPointF(0, 150) << true << true;
    QTest::newRow("no opening") << 90.0 << 0.0 << 200.0 << QPointF(0, 150) << false << true;
    QTest::newRow("no radius") << 90.0 << 60.0 << 0.0 << QPointF(0, 0) << false << true;
    QTest::newRow("no direction") << nan << 60.0 << 200.0 << QPointF(0, 0) << false << true;
    QTest::newRow("NaN opening") << 90.0 << nan << 200.0 << QPointF(0, 150) << false << false;
    QTest::newRow("infinite radius") << 90.0 << 60.0 << qInf() << QPointF(0, 150) << false << false;
    QTest::newRow("NaN point") << 90.0 << 60.0 << 200.0 << QPointF(0, nan) << false << true;
}

// Whether a camera sees a point is decided on the slice the map draws.
void TestCamGraphicsItem::coverOfThePoint()
{
    QFETCH(double, angle);
    QFETCH(double, opening);
    QFETCH(double, radius);
    QFETCH(QPointF, metres);
    QFETCH(bool, covered);
    QFETCH(bool, drawn);

    WorkstationWindow window;
    OsmView *view = window.mapView();
    view->setReferenceLatitude(55.75);
    view->setZoom(15);
    // On the ground near the reference latitude.
    const QPointF camera(37.6, 55.75);
    const QPointF point =
        camera
        + QPointF(metres.x() * DegreesPerMetre / std::cos(qDegreesToRadians(55.75)),
                  metres.y() * DegreesPerMetre);

    const SectorCover cover(view->transform());
    double distance = -1;
    QCOMPARE(cover.covers(camera, angle, opening, radius, point, &distance), covered);
    if (covered)
        QVERIFY2(qAbs(distance - std::hypot(metres.x(), metres.y())) < 1e-6,
                 qPrintable(QString::number(distance, 'g', 17)));
    else
        QCOMPARE(distance, -1.0);

    if (drawn) {
        auto *cam = new CamGraphicsItem(camera, QString(), 1, angle);
        window.scene()->addItem(cam);
        cam->setView(opening, radius);
        const CamViewArea *sector = cam->viewArea();
        QVERIFY(sector);
        // In pixels: a path in degrees is too small for its own hit test.
        const QTransform m = view->transform();
        QCOMPARE(m.map(sector->path()).contains(m.map(sector->mapFromScene(point))), covered);
    }
}

void TestCamGraphicsItem::coverInAnyView_data()
{
    QTest::addColumn<QTransform>("view");
    QTest::addColumn<bool>("drawable");

    QTest::newRow("map") << QTransform::fromScale(2000, -3600) << true;
    QTest::newRow("turned") << QTransform().rotate(30).scale(2000, -2000) << true;
    QTest::newRow("sheared") << QTransform(2000, 600, 0, -3000, 0, 0) << true;
    QTest::newRow("north down, shifted") << QTransform(2000, 0, 0, 2000, 50, -70) << true;
    QTest::newRow("flat") << QTransform::fromScale(2000, 0) << false;
    QTest::newRow("endless") << QTransform::fromScale(2000, -qInf()) << false;
}

// The slice is circular in the view's pixels whatever the view does to the
// map; a view that draws no slice lets no camera see.
void TestCamGraphicsItem::coverInAnyView()
{
    QFETCH(QTransform, view);
    QFETCH(bool, drawable);

    QGraphicsScene scene;
    QGraphicsView graphicsView(&scene);
    graphicsView.setTransform(view);
    const QPointF camera(10, 50);
    auto *cam = new CamGraphicsItem(camera, QString(), 1, 60.0);
    scene.addItem(cam);
    cam->setView(100, 300);
    const SectorCover cover(graphicsView.transform());
    QCOMPARE(cover.covers(camera, 60, 100, 300, camera), drawable);
    if (!drawable)
        return;

    // A ring of points inside and outside the arc, clear of the edges.
    const QTransform m = graphicsView.transform();
    const QPainterPath pixels = m.map(cam->viewArea()->path());
    const double r = m.map(QLineF(0, 0, 0, 300 * DegreesPerMetre)).length();
    const QTransform back = m.inverted();
    int seen = 0;
    for (double a = 7.5; a < 360; a += 15) {
        for (const double length : {0.6 * r, 1.4 * r}) {
            const QPointF offset = onScreen(a, length);
            const QPointF point = camera + back.map(m.map(QPointF()) + offset);
            const bool covered = cover.covers(camera, 60, 100, 300, point);
            QCOMPARE(covered, pixels.contains(offset + m.map(QPointF())));
            seen += covered ? 1 : 0;
        }
    }
    QCOMPARE(seen, 6); // from 70 to 170 degrees on screen, inside the arc
}

QTEST_MAIN(TestCamGraphicsItem)
#include "tst_camgraphicsitem.moc"
