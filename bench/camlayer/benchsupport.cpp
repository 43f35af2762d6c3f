#include "benchsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace BenchSupport {

namespace {

QByteArray cameraList(int count)
{
    QByteArray xml = "<VarkaNetwork>\n    <VlcOptions>--network-caching=300</VlcOptions>\n";
    for (int i = 0; i < count; ++i) {
        const double lon = 37.45 + (i % 100) * 0.003 + (i / 100 % 7) * 0.0002;
        const double lat = 55.68 + (i / 100) * 0.0014;
        xml += QStringLiteral("    <Cam url=\"rtsp://viewer:secret@10.%1.%2.%3:554/stream\" "
                              "rtsp_tcp=\"%4\" lon=\"%5\" lat=\"%6\" ang=\"%7\" type=\"%8\" "
                              "view_ang=\"%9\" view_radius=\"%10\">Camera %11</Cam>\n")
                   .arg(i / 65536)
                   .arg(i / 256 % 256)
                   .arg(i % 256)
                   .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"))
                   .arg(lon, 0, 'f', 6)
                   .arg(lat, 0, 'f', 6)
                   .arg((i * 37) % 360)
                   .arg(1 + i % 5)
                   .arg(20 + i % 60)
                   .arg(50 + i % 400)
                   .arg(i)
                   .toUtf8();
    }
    xml += "</VarkaNetwork>\n";
    return xml;
}

} // namespace

QString writeCameraList(const QTemporaryDir &dir)
{
    QFile out(dir.filePath(QStringLiteral("cameras.xml")));
    const QByteArray list = cameraList(CameraCount);
    if (!dir.isValid() || !out.open(QIODevice::WriteOnly) || out.write(list) != list.size())
        return QString();
    return out.fileName();
}

double medianMs(int runs, const std::function<void()> &work, const std::function<void()> &prepare)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int report(const char *what, double ms, const char *baselineName, double baselineMs, double target)
{
    const double ratio = ms / baselineMs;
    std::printf("%-40s %9.2f ms\n%-40s %9.2f ms\nratio %.2f (target <= %.1f): %s\n", what, ms,
        baselineName, baselineMs, ratio, target, ratio <= target ? "met" : "MISSED");
    return ratio <= target ? 0 : 1;
}

} // namespace BenchSupport
