#include "player/bewardview.h"
#include "player/bewardviewfactory.h"

#include <QTest>
#include <QUrl>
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
    void startView() override { calls.append(QStringLiteral("StartView()")); }

    QStringList calls;

private:
    void record(const char *member, const QString &argument)
    {
        calls.append(QLatin1String(member) + QLatin1Char(' ') + argument);
    }
};

QStringList callsFor(const QString &address)
{
    RecordingBewardView view;
    view.prepare(QUrl(address, QUrl::TolerantMode));
    view.startView();
    return view.calls;
}

} // namespace

class TestBewardView : public QObject
{
    Q_OBJECT

private slots:
    void callSequence();
    void creationFailsWithoutControl();
};

void TestBewardView::callSequence()
{
    QCOMPARE(callsFor(QStringLiteral("beward://op%20erator:p%40ss%3Aw@192.168.10.7:8080/p?x=1")),
        QStringList({"SetUserName op erator", "SetUserPswd p@ss:w", "SetPort 8080",
            "SetURL 192.168.10.7", "ControlImageSize(int) 1", "StartView()"}));
    QCOMPARE(callsFor(QStringLiteral("beward://admin:admin@cam.example")),
        QStringList({"SetUserName admin", "SetUserPswd admin", "SetPort -1", "SetURL cam.example",
            "ControlImageSize(int) 1", "StartView()"}));
    QCOMPARE(callsFor(QStringLiteral("beward://10.0.0.1:81")),
        QStringList({"SetUserName ", "SetUserPswd ", "SetPort 81", "SetURL 10.0.0.1",
            "ControlImageSize(int) 1", "StartView()"}));
}

void TestBewardView::creationFailsWithoutControl()
{
    QWidget page;
    QVERIFY(!BewardViewFactory::create(&page));

    BewardViewFactory::setCreator([](QWidget *parent) { return new RecordingBewardView(parent); });
    BewardView *view = BewardViewFactory::create(&page);
    QVERIFY(view);
    QCOMPARE(view->widget()->parentWidget(), &page);

    BewardViewFactory::setCreator({});
    QVERIFY(!BewardViewFactory::create(&page));
}

QTEST_MAIN(TestBewardView)
#include "tst_bewardview.moc"
