// One state event of a traffic-stream detector with 32 sensors on a full-HD
// frame: parsing the line and drawing the new overlay, against the bare
// cost of such an image.

#include "overlaybaseline.h"
#include "overlays/axistrafficstreamoverlay.h"
#include "overlays/bufferdetectortransport.h"

#include <QApplication>

namespace {

// A client logged in to a detector played by the benchmark, which hands it
// bytes as its socket would.
class BenchClient
{
public:
    BenchClient()
        : m_detector(new BufferDetectorTransport)
        , m_client(nullptr, QStringLiteral("tcp://root:pass@127.0.0.1:1"),
                   std::unique_ptr<DetectorTransport>(m_detector), noPause())
    {
        m_client.start();
    }

    AxisTrafficStreamOverlay *client() { return &m_client; }
    void feed(const QByteArray &bytes) { m_detector->deliver(bytes); }

private:
    static AxisTrafficStreamOverlay::Timings noPause()
    {
        AxisTrafficStreamOverlay::Timings timings;
        timings.passwordDelay = 0;
        return timings;
    }

    BufferDetectorTransport *m_detector;
    AxisTrafficStreamOverlay m_client;
};

QByteArray block(const QByteArray &command, const QByteArray &data)
{
    return command + " s=" + QByteArray::number(data.size()) + "\r\n" + data + "\r\n";
}

QByteArray stateLine(const char *prefix, int count, int phase)
{
    QByteArray line = prefix;
    for (int id = 1; id <= count; ++id)
        line += ' ' + QByteArray::number(id) + '=' + ((id + phase) % 2 ? "1" : "0") + ",3,41,87,2";
    return line + "\r\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QVector<QPolygon> zones = OverlayBaseline::zones();

    QByteArray sensors = "Sensors\nCount=32\n";
    for (int i = 0; i < zones.size(); ++i) {
        sensors += "SENSOR " + QByteArray::number(i + 1) + '\n';
        for (const QPoint &point : zones.at(i))
            sensors += QByteArray::number(point.x()) + ';' + QByteArray::number(point.y()) + ';';
        sensors += "\nType=presence\nLane=1\nDirection=0\nEnd\n";
    }

    BenchClient client;
    QPixmap latest;
    QObject::connect(client.client(), &AxisTrafficStreamOverlay::newImage,
                     [&latest](const QPixmap &img) { latest = img; });
    client.feed("id 1\r\n" + block("gcam", "FrameW=1920\nFrameH=1080\n")
                + stateLine("ge2", zones.size(), 0) + block("gtrc", sensors) + "sm data=on\r\n");
    if (latest.size() != OverlayBaseline::frameSize) {
        std::fprintf(stderr, "the client drew no overlay\n");
        return 2;
    }

    const QByteArray events[] = {stateLine("ge", zones.size(), 0),
                                 stateLine("ge", zones.size(), 1)};
    int phase = 0;
    return OverlayBaseline::compare(
        "traffic-stream state event, 32 sensors", [&] { client.feed(events[phase++ % 2]); }, zones,
        1.5);
}
