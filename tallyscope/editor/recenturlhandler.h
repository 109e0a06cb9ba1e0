#ifndef CVREPORTVIEW_RECENTURLHANDLER_H
#define CVREPORTVIEW_RECENTURLHANDLER_H

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace CVReportView {

// The recently used template locations, most recent first, at most ten and no two equal,
// stored under one settings key of the program's own settings as a list of URL texts.
// With an empty key nothing is read or written.
class RecentUrlHandler : public QObject
{
    Q_OBJECT

public:
    explicit RecentUrlHandler(const QString &settingsKey, QObject *parent = nullptr);
    ~RecentUrlHandler() override;

    // Replaces the list by the stored one; emits changed(0) before reading, nothing after.
    bool load();
    bool save();
    // Moves a known URL to the front, or puts a new one there (dropping the oldest beyond
    // ten); then saves and emits changed. The list keeps no password.
    void add(const QUrl &url);
    // Empties the list without writing it.
    void clear();

    QList<QUrl> urls() const { return m_urls; }
    int maximum() const { return m_maximum; }
    QString settingsKey() const { return m_settingsKey; }

signals:
    void changed(int count);

private:
    QList<QUrl> m_urls;
    int m_maximum = 10;
    QString m_settingsKey;
};

} // namespace CVReportView

#endif
