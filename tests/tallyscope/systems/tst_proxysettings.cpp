#include "proxysettings.h"
#include "systemstestenv.h"

#include <QApplication>
#include <QLabel>
#include <QTranslator>
#include <QtTest>

using namespace CVMainWindow;

namespace {

// Turns the form's three texts into recognisable ones.
class MarkingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "ProxySettings") != 0)
            return QString();
        return QStringLiteral("[%1]").arg(QString::fromUtf8(source));
    }
};

} // namespace

// The proxy page of the preferences against the settings Proxy/Host and Proxy/Port.
class TstProxySettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void form();
    void load_data();
    void load();
    void saveAfterLoadWithoutKeys();
    void saveWritesAsTyped();
    void languageChange();

private:
    SystemsTestEnv env;
};

void TstProxySettings::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstProxySettings::init()
{
    QSettings().remove("Proxy");
}

void TstProxySettings::form()
{
    ProxySettings page;
    QCOMPARE(page.objectName(), QString("ProxySettings"));
    QCOMPARE(page.windowTitle(), QString("Form"));
    QCOMPARE(page.size(), QSize(379, 60));
    QCOMPARE(page.label->text(), QString("&Host:"));
    QCOMPARE(page.label->buddy(), page.m_proxyhost);
    QCOMPARE(page.label_2->text(), QString("&Port:"));
    QCOMPARE(page.label_2->buddy(), page.m_proxyport);
    QCOMPARE(page.m_proxyport->minimum(), 0);
    QCOMPARE(page.m_proxyport->maximum(), 65535);
    QCOMPARE(page.gridLayout->itemAtPosition(0, 2)->widget(), page.m_proxyhost);
    QCOMPARE(page.gridLayout->itemAtPosition(1, 2)->widget(), page.m_proxyport);
    QVERIFY(page.gridLayout->itemAtPosition(2, 2)->spacerItem());
}

void TstProxySettings::load_data()
{
    QTest::addColumn<QVariant>("host");
    QTest::addColumn<QVariant>("port");
    QTest::addColumn<QString>("shownHost");
    QTest::addColumn<int>("shownPort");

    QTest::newRow("no keys") << QVariant() << QVariant() << "" << 1080;
    QTest::newRow("host and port") << QVariant("socks.example") << QVariant(3128)
                                   << "socks.example" << 3128;
    QTest::newRow("port 70000") << QVariant("h") << QVariant(70000) << "h" << 65535;
    QTest::newRow("port 4294967295") << QVariant("h") << QVariant(4294967295u) << "h" << 65535;
    QTest::newRow("port not a number") << QVariant("h") << QVariant("many") << "h" << 0;
}

void TstProxySettings::load()
{
    QFETCH(QVariant, host);
    QFETCH(QVariant, port);
    {
        QSettings settings;
        if (host.isValid())
            settings.setValue("Proxy/Host", host);
        if (port.isValid())
            settings.setValue("Proxy/Port", port);
    }
    ProxySettings page;
    page.loadSettings();
    QTEST(page.m_proxyhost->text(), "shownHost");
    QTEST(page.m_proxyport->value(), "shownPort");
}

void TstProxySettings::saveAfterLoadWithoutKeys()
{
    ProxySettings page;
    page.loadSettings();
    page.saveSettings();
    QSettings settings;
    QCOMPARE(settings.value("Proxy/Host").toString(), QString(""));
    QVERIFY(settings.contains("Proxy/Host"));
    QCOMPARE(settings.value("Proxy/Port").toInt(), 1080);
}

void TstProxySettings::saveWritesAsTyped()
{
    ProxySettings page;
    page.loadSettings();
    QTest::keyClicks(page.m_proxyhost, "127.0.0.9");
    page.m_proxyport->setValue(0);
    page.saveSettings();
    QSettings settings;
    QCOMPARE(settings.value("Proxy/Host").toString(), QString("127.0.0.9"));
    QCOMPARE(settings.value("Proxy/Port").toInt(), 0);
}

void TstProxySettings::languageChange()
{
    ProxySettings page;
    QLineEdit *host = page.m_proxyhost;
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    QCoreApplication::processEvents();
    QCOMPARE(page.windowTitle(), QString("[Form]"));
    QCOMPARE(page.label->text(), QString("[&Host:]"));
    QCOMPARE(page.label_2->text(), QString("[&Port:]"));
    QCOMPARE(page.m_proxyhost, host);
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(TstProxySettings)
#include "tst_proxysettings.moc"
