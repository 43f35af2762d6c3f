#include "player/bewardview.h"
#include "player/bewardviewfactory.h"
#include "player/playerwidget.h"
#include "player/proxysocket.h"

#include "applicationproxyscope.h"
#include "testsupport.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QWidget>

namespace {

// Stands in for the maker's control, which only exists on Windows.
class RecordingBewardView : public QWidget, public BewardView
{
public:
    using QWidget::QWidget;

    QWidget *widget() override { return this; }
    void setUserName(const QString &userName) override { record("SetUserName", userName); }
    void setUserPswd(const QString &password) override { record("SetUserPswd", password); }
    void setPort(int port) override { record("SetPort", QString::number(port)); }
    void setURL(const QString &host) override { record("SetURL", host); }
    void controlImageSize(int mode) override
    {
        record("ControlImageSize(int)", QString::number(mode));
    }
    void startView() override
    {
        calls.append(QStringLiteral("StartView()"));
        // What the player has done to make room for the view by then.
        windowSizeAtStart = window()->size();
        inLayoutAtStart = parentWidget() && parentWidget()->layout()
                          && parentWidget()->layout()->indexOf(this) >= 0;
    }

    QStringList calls;
    QSize windowSizeAtStart;
    bool inLayoutAtStart = false;

private:
    void record(const char *member, const QString &argument)
    {
        calls.append(QLatin1String(member) + QLatin1Char(' ') + argument);
    }
};

// The calls that end every view's set-up, after those that the address gives.
const QStringList Starting {"ControlImageSize(int) 1", "StartView()"};

QStackedWidget *pages(PlayerWidget *player)
{
    return player->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
}

} // namespace

class TestBewardView : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void playerDrivesTheView_data();
    void playerDrivesTheView();
    void playerViewGoesThroughTheRelay();
    void playerWithoutControlShowsNotFound();

private:
    // Installs a creator of recording views, the last of which is m_view.
    void recordViews();

    QPointer<RecordingBewardView> m_view;
};

void TestBewardView::cleanup()
{
    BewardViewFactory::setCreator({});
}

void TestBewardView::recordViews()
{
    m_view.clear();
    BewardViewFactory::setCreator([this](QWidget *parent) {
        m_view = new RecordingBewardView(parent);
        return m_view.data();
    });
}

void TestBewardView::playerDrivesTheView_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("user and port")
        << QStringLiteral("beward://op%20erator:p%40ss%3Aw@192.168.10.7:8080/p?x=1")
        << QStringList({"SetUserName op erator", "SetUserPswd p@ss:w", "SetPort 8080",
                        "SetURL 192.168.10.7"});
    QTest::newRow("no user, no port")
        << QStringLiteral("beward://10.0.0.1")
        << QStringList({"SetUserName ", "SetUserPswd ", "SetPort -1", "SetURL 10.0.0.1"});
}

void TestBewardView::playerDrivesTheView()
{
    QFETCH(QString, address);
    QFETCH(QStringList, calls);
    recordViews();

    PlayerWidget player(nullptr, address);
    QVERIFY(m_view);
    QCOMPARE(m_view->calls, calls + Starting);
    QVERIFY(!player.findChild<ProxySocket *>());

    // The view is laid out on the maker's page and the player sized for it
    // before the view starts.
    auto *page = player.findChild<QWidget *>(QStringLiteral("bewardPage"));
    QCOMPARE(pages(&player)->currentWidget(), page);
    QCOMPARE(m_view->parentWidget(), page);
    QVERIFY(m_view->inLayoutAtStart);
    QCOMPARE(m_view->windowSizeAtStart, QSize(640, 480));

    // Closing the control deletes it; the player does not keep a dangling
    // pointer.
    QVERIFY(m_view->testAttribute(Qt::WA_DeleteOnClose));
    m_view->close();
    QTRY_VERIFY(!m_view);
    QVERIFY(!player.axWidget());
}

void TestBewardView::playerViewGoesThroughTheRelay()
{
    // Nothing listens there: neither the player nor the relay may use it.
    const auto nobody = TestSupport::refusingPort();
    ApplicationProxyScope proxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                              nobody->localPort()));
    recordViews();

    PlayerWidget withPort(nullptr, QStringLiteral("beward://admin:pw@192.168.10.7:8080/"));
    auto *relay = withPort.findChild<ProxySocket *>();
    QVERIFY(relay && relay->isListening());
    QCOMPARE(relay->remoteHost(), QStringLiteral("192.168.10.7"));
    QCOMPARE(relay->remotePort(), quint16(8080));
    const QString port = QString::number(relay->serverPort());
    QCOMPARE(withPort.camAddress(), QStringLiteral("beward://admin:pw@127.0.0.1:%1/").arg(port));
    QCOMPARE(withPort.windowTitle(), QStringLiteral("Camera beward://127.0.0.1:%1/").arg(port));
    QCOMPARE(m_view->calls, QStringList({"SetUserName admin", "SetUserPswd pw", "SetPort " + port,
                                         "SetURL 127.0.0.1"})
                                + Starting);
}

void TestBewardView::playerWithoutControlShowsNotFound()
{
    // Without the maker's control (every platform but Windows) creation fails.
    PlayerWidget player(nullptr, QStringLiteral("beward://admin:pw@127.0.0.1:8080"));
    auto *page = player.findChild<QWidget *>(QStringLiteral("bewardPage"));
    QCOMPARE(pages(&player)->currentWidget(), page);
    QVERIFY(!player.axWidget());
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), QStringLiteral("Beward ActiveX component not found"));
}

QTEST_MAIN(TestBewardView)
#include "tst_bewardview.moc"
