#include "benchsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineF>
#include <QString>
#include <QVector>
#include <QtMath>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace BenchSupport {

namespace {

QByteArray camEntry(int i, double lon, double lat)
{
    return QStringLiteral("    <Cam url=\"rtsp://viewer:secret@10.%1.%2.%3:554/stream\" "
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

QByteArray listHead()
{
    return "<VarkaNetwork>\n    <VlcOptions>--network-caching=300</VlcOptions>\n";
}

// Deterministic on every platform, unlike the standard distributions.
class Random
{
public:
    explicit Random(quint64 seed)
        : m_state(seed)
    { }

    double uniform()
    {
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return double((z ^ (z >> 31)) >> 11) / double(1ULL << 53);
    }
    // Normally distributed, cut at three standard deviations.
    double normal()
    {
        double value = 0;
        do {
            const double u = 1.0 - uniform();
            value = std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * uniform());
        } while (std::fabs(value) > 3.0);
        return value;
    }

private:
    quint64 m_state;
};

struct City
{
    QPointF centre;
    double weight;
};

} // namespace

QByteArray townList(int count)
{
    QByteArray xml = listHead();
    for (int i = 0; i < count; ++i) {
        const double lon = 37.45 + (i % 100) * 0.003 + (i / 100 % 7) * 0.0002;
        const double lat = 55.68 + (i / 100) * 0.0014;
        xml += camEntry(i, lon, lat);
    }
    xml += "</VarkaNetwork>\n";
    return xml;
}

QByteArray countryList(int count)
{
    constexpr int Cities = 40;
    constexpr double CapitalShare = 0.125;
    constexpr double RoadShare = 0.25;
    // Spread of the capital's cameras: about 1,000 in a view at zoom 13.
    constexpr double CapitalSigmaLon = 0.21;
    constexpr double CapitalSigmaLat = 0.118;

    Random random(20);
    QVector<City> cities {{Capital, CapitalShare}};
    double harmonic = 0;
    for (int k = 2; k <= Cities; ++k)
        harmonic += 1.0 / k;
    while (cities.size() < Cities) {
        const QPointF centre(Country.left() + 0.5 + random.uniform() * (Country.width() - 1.0),
                             Country.top() + 0.5 + random.uniform() * (Country.height() - 1.0));
        const bool apart = std::all_of(cities.cbegin(), cities.cend(), [&](const City &city) {
            return QLineF(city.centre, centre).length() > 0.8;
        });
        if (apart) {
            const double share = (1.0 - CapitalShare - RoadShare) / harmonic / (cities.size() + 1);
            cities.append({centre, share});
        }
    }

    // Each city has a road to its nearest neighbour; the ten largest to the
    // capital as well.
    QVector<QLineF> roads;
    for (int i = 1; i < cities.size(); ++i) {
        int nearest = 0;
        for (int j = 0; j < cities.size(); ++j) {
            if (j != i
                && QLineF(cities[i].centre, cities[j].centre).length()
                       < QLineF(cities[i].centre, cities[nearest].centre).length()) {
                nearest = j;
            }
        }
        roads.append(QLineF(cities[i].centre, cities[nearest].centre));
        if (i <= 10 && nearest != 0)
            roads.append(QLineF(cities[i].centre, Capital));
    }
    double roadLength = 0;
    for (const QLineF &road : qAsConst(roads))
        roadLength += road.length();

    QByteArray xml = listHead();
    xml.reserve(count * 200);
    const auto clamped = [](double value, double low, double high) {
        return qBound(low, value, high);
    };
    for (int i = 0; i < count; ++i) {
        double pick = random.uniform();
        QPointF position;
        if (pick < RoadShare) {
            double along = pick / RoadShare * roadLength;
            int r = 0;
            while (r + 1 < roads.size() && along > roads[r].length())
                along -= roads[r++].length();
            position = roads[r].pointAt(along / roads[r].length())
                       + QPointF(random.normal() * 0.004, random.normal() * 0.004);
        } else {
            pick -= RoadShare;
            int c = 0;
            while (c + 1 < cities.size() && pick > cities[c].weight)
                pick -= cities[c++].weight;
            const double scale = std::sqrt(cities[c].weight / CapitalShare);
            position = cities[c].centre
                       + QPointF(random.normal() * CapitalSigmaLon * scale,
                                 random.normal() * CapitalSigmaLat * scale);
        }
        xml += camEntry(i, clamped(position.x(), -180, 180), clamped(position.y(), -90, 90));
    }
    xml += "</VarkaNetwork>\n";
    return xml;
}

QString writeCameraList(const QTemporaryDir &dir, int count)
{
    QFile out(dir.filePath(QStringLiteral("cameras.xml")));
    const QByteArray list = count <= CameraCount ? townList(count) : countryList(count);
    if (!dir.isValid() || !out.open(QIODevice::WriteOnly) || out.write(list) != list.size())
        return QString();
    return out.fileName();
}

int countArgument(int argc, char *argv[], int fallback)
{
    if (argc < 2)
        return fallback;
    bool ok = false;
    const int count = QByteArray(argv[1]).toInt(&ok);
    return ok && count >= 1 && count <= 500000 ? count : 0;
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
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
    std::printf("%-44s %9.2f ms\n%-44s %9.2f ms\nratio %.2f (target <= %.1f): %s\n", what, ms,
                baselineName, baselineMs, ratio, target, ratio <= target ? "met" : "MISSED");
    std::fflush(stdout);
    return ratio <= target ? 0 : 1;
}

int reportWithin(const char *what, double ms, double limitMs, const char *baselineName,
                 double baselineMs)
{
    std::printf("%-44s %9.2f ms (target < %.0f ms): %s\n%-44s %9.2f ms\nratio %.2f\n", what, ms,
                limitMs, ms < limitMs ? "met" : "MISSED", baselineName, baselineMs,
                ms / baselineMs);
    std::fflush(stdout);
    return ms < limitMs ? 0 : 1;
}

} // namespace BenchSupport
