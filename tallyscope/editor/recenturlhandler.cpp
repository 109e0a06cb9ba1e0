#include "recenturlhandler.h"

#include <QSettings>
#include <QStringList>

namespace CVReportView {

RecentUrlHandler::RecentUrlHandler(const QString &settingsKey, QObject *parent)
    : QObject(parent), m_settingsKey(settingsKey)
{
}

RecentUrlHandler::~RecentUrlHandler()
{
    save();
}

bool RecentUrlHandler::load()
{
    if (m_settingsKey.isEmpty()) {
        emit changed(m_urls.size());
        return false;
    }
    const QStringList stored = QSettings().value(m_settingsKey).toStringList();
    clear();
    const bool blocked = blockSignals(true);
    // An empty entry (the text of an invalid location) would open an empty local path.
    for (const QString &text : stored) {
        if (!text.isEmpty())
            m_urls.append(QUrl(text));
    }
    blockSignals(blocked);
    return true;
}

bool RecentUrlHandler::save()
{
    if (m_settingsKey.isEmpty())
        return false;
    QStringList texts;
    for (const QUrl &url : qAsConst(m_urls))
        texts << url.toString(QUrl::RemovePassword);
    QSettings().setValue(m_settingsKey, texts);
    return true;
}

void RecentUrlHandler::add(const QUrl &used)
{
    // A file-store location may carry its system's password; the list names the place only,
    // and reopening it goes through the system's own connection.
    QUrl url = used;
    url.setPassword(QString());
    // An invalid URL's text is empty: it would be stored as an entry that opens nothing.
    if (!url.isValid() || url.isEmpty())
        return;
    const int known = m_urls.indexOf(url);
    if (known >= 0) {
        m_urls.move(known, 0);
    } else {
        if (m_urls.size() >= m_maximum)
            m_urls.removeLast();
        m_urls.prepend(url);
    }
    save();
    emit changed(m_urls.size());
}

void RecentUrlHandler::clear()
{
    m_urls.clear();
    emit changed(0);
}

} // namespace CVReportView
