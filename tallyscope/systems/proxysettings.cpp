#include "proxysettings.h"

#include <QEvent>
#include <QSettings>

namespace CVMainWindow {

namespace {

const char hostKey[] = "Proxy/Host";
const char portKey[] = "Proxy/Port";
const uint defaultPort = 1080;

} // namespace

ProxySettings::ProxySettings(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
}

void ProxySettings::loadSettings()
{
    QSettings settings;
    m_proxyhost->setText(settings.value(QLatin1String(hostKey)).toString());
    // QSpinBox::setValue clamps to its range.
    const qulonglong port = settings.value(QLatin1String(portKey), defaultPort).toULongLong();
    m_proxyport->setValue(int(qMin<qulonglong>(port, qulonglong(m_proxyport->maximum()))));
}

void ProxySettings::saveSettings()
{
    QSettings settings;
    settings.setValue(QLatin1String(hostKey), m_proxyhost->text());
    settings.setValue(QLatin1String(portKey), m_proxyport->value());
}

void ProxySettings::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi(this);
}

} // namespace CVMainWindow
