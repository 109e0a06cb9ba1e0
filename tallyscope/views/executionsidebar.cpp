/*
 * Lists template URLs in a list widget under short names that tell them apart, and keeps each URL
 * in its item's UserRole data. Selection, activation and context-menu choices become run, edit,
 * close and selection signals that carry that URL. documentsChanged rebuilds the list from
 * nothing, and statusChanged locks it while a run is started. Every change of the current entry is
 * reported through templateSelectionChanged.
 */
#include "executionsidebar.h"

#include "cachedicon.h"
#include "templateurl.h"

#include <QHash>
#include <QListWidgetItem>
#include <QMap>
#include <QMenu>
#include <QSet>

namespace CVReportView {

namespace {

// Empty parts are skipped, so "/a//b/" gives "a" and "b".
QStringList pathParts(const QUrl &url)
{
    return url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Joins the last depth parts, or all of them when there are fewer; for "a/b/c" at depth 2 this
// gives "b/c".
QString trailingParts(const QStringList &parts, int depth)
{
    return parts.mid(qMax(0, parts.size() - depth)).join(QLatin1Char('/'));
}

// Names of the URLs, in their order, at the smallest depth at which they differ. URLs whose
// whole paths are equal (the same path on two systems, or on a system and this machine) are
// told apart by their system or kind of location where those differ, then by their number.
QStringList displayNames(const QList<QUrl> &urls)
{
    // Starts at 1, so an empty list still runs one pass, finds zero names for zero URLs and
    // returns an empty list.
    int deepest = 1;
    for (const QUrl &url : urls)
        deepest = qMax(deepest, pathParts(url).size());
    QStringList names;
    for (int depth = 1; depth <= deepest; ++depth) {
        names.clear();
        for (const QUrl &url : urls) {
            const QString name = trailingParts(pathParts(url), depth);
            // The first repeat ends the pass early, so the count check below fails and the next
            // depth is tried.
            if (names.contains(name))
                break;
            names << name;
        }
        // Example: "/a/x.rdx" and "/b/x.rdx" both give "x.rdx" at depth 1, but "a/x.rdx" and
        // "b/x.rdx" at depth 2, which are returned.
        if (names.size() == urls.size())
            return names;
    }
    // Reached only when whole paths collide; each name is then its full path.
    names.clear();
    for (const QUrl &url : urls)
        names << trailingParts(pathParts(url), deepest);
    // The system, or else the kind of location; a URL without a scheme is a local file.
    QStringList places;
    for (const QUrl &url : urls) {
        if (!url.host().isEmpty())
            places << url.host();
        else if (!url.scheme().isEmpty())
            places << url.scheme();
        else
            places << TemplateUrl::fileScheme();
    }
    // Equal names get their place only where the places tell them apart.
    QHash<QString, QSet<QString>> placesOfName;
    for (int i = 0; i < names.size(); ++i)
        placesOfName[names.at(i)].insert(places.at(i));
    for (int i = 0; i < names.size(); ++i) {
        // Example: "/t/x.rdx" on systems s1 and s2 becomes "t/x.rdx (s1)" and "t/x.rdx (s2)"; the
        // same path twice on one system gets no place.
        if (placesOfName.value(names.at(i)).size() > 1)
            names[i] += QStringLiteral(" (%1)").arg(places.at(i));
    }
    QHash<QString, int> seen;
    for (QString &name : names) {
        // The post-increment yields 0 for the first occurrence, which keeps its name; the second
        // gets " #2", the third " #3".
        if (const int number = seen[name]++)
            name += QStringLiteral(" #%1").arg(number + 1);
    }
    return names;
}

} // namespace

ExecutionSideBar::ExecutionSideBar(View *view, QWidget *parent) : SideBar(view, parent)
{
    setupUi(this);
    // Run before the signals are connected, so the initial selection is announced and the list
    // starts enabled.
    onReportSelectionChanged();
    statusChanged(Template::StatusNotStarted);
    connect(m_reportlist, SIGNAL(itemSelectionChanged()), this,
            SLOT(onReportSelectionChanged()));
    connect(m_reportlist, SIGNAL(activated(QModelIndex)), this, SLOT(onRunClicked()));
    connect(m_reportlist, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(onCustomContextMenu(QPoint)));
    m_reportlist->setContextMenuPolicy(Qt::CustomContextMenu);
}

QUrl ExecutionSideBar::selectedTemplate() const
{
    const QListWidgetItem *item = m_reportlist->currentItem();
    return item ? item->data(Qt::UserRole).toUrl() : QUrl();
}

void ExecutionSideBar::documentsChanged(const QList<QUrl> &urls)
{
    m_reportlist->clear();
    const QStringList names = displayNames(urls);
    // A QMap iterates by key, so entries appear sorted by display name rather than in the order of
    // urls.
    QMap<QString, QUrl> byName;
    for (int i = 0; i < urls.size(); ++i)
        byName.insert(names.at(i), urls.at(i));
    for (auto entry = byName.cbegin(); entry != byName.cend(); ++entry) {
        auto *item = new QListWidgetItem(cachedIcon(QStringLiteral("document_plain.png")),
                                         entry.key(), m_reportlist);
        item->setData(Qt::UserRole, entry.value());
    }
    // Clearing the list changed the current entry, so the selection is announced again.
    onReportSelectionChanged();
}

void ExecutionSideBar::statusChanged(Template::Status status)
{
    m_reportlist->setEnabled(status != Template::StatusStarted);
}

void ExecutionSideBar::setSelectedTemplate(const TemplateUrl &url)
{
    for (int row = 0; row < m_reportlist->count(); ++row) {
        QListWidgetItem *item = m_reportlist->item(row);
        const QUrl itemUrl = item->data(Qt::UserRole).toUrl();
        // Every matching row becomes current in turn; when several match, the last one stays
        // current.
        if (itemUrl.host() == url.host() && itemUrl.path() == url.path())
            m_reportlist->setCurrentItem(item);
    }
}

void ExecutionSideBar::onRunClicked()
{
    // Activation and the menu both lead here; with no current item nothing is emitted.
    if (m_reportlist->currentItem())
        emit run(selectedTemplate());
}

void ExecutionSideBar::onEdit()
{
    if (m_reportlist->currentItem())
        emit edit(selectedTemplate());
}

void ExecutionSideBar::onClose()
{
    if (m_reportlist->currentItem())
        emit close(selectedTemplate());
}

void ExecutionSideBar::onCustomContextMenu(const QPoint &pos)
{
    // A click beside the items opens no menu.
    if (!m_reportlist->itemAt(pos))
        return;
    QMenu menu(this);
    connect(menu.addAction(cachedIcon(QStringLiteral("media_play.png")), tr("Run")),
            SIGNAL(triggered()), this, SLOT(onRunClicked()));
    connect(menu.addAction(cachedIcon(QStringLiteral("pencil2.png")), tr("Edit")),
            SIGNAL(triggered()), this, SLOT(onEdit()));
    connect(menu.addAction(cachedIcon(QStringLiteral("delete.png")), tr("Close")),
            SIGNAL(triggered()), this, SLOT(onClose()));
    menu.exec(m_reportlist->viewport()->mapToGlobal(pos));
}

void ExecutionSideBar::onReportSelectionChanged()
{
    emit templateSelectionChanged(selectedTemplate());
}

} // namespace CVReportView
