#ifndef CVREPORTVIEW_TEMPLATEFILEMODEL_H
#define CVREPORTVIEW_TEMPLATEFILEMODEL_H

#include "templatefileitem.h"

#include <QAbstractItemModel>
#include <QList>
#include <QUrl>

class QTextStream;

namespace CVReportView {

// The tree of template locations of the template browser: "Local templates" and "Remote
// templates", below the latter one row per connected system and below each its "Custom
// templates" and "Stock templates" directories. One column. A system's rows are enabled, and
// read as connected (ConnectedRole), only while the system row's flag is set.
//
// The tool tip shows a row's URL without user name, password, port or query; UrlRole gives the
// whole URL. Misuse (an index without a row, a column that does not exist) is reported as a
// toolkit warning.
class TemplateFileModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Roles { ConnectedRole = Qt::UserRole, ItemTypeRole = Qt::UserRole + 1,
                 UrlRole = Qt::UserRole + 2 };

    explicit TemplateFileModel(QObject *parent = nullptr);
    ~TemplateFileModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    // The two groups cannot be removed (their parent is the invalid index).
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QModelIndex appendRow(const QModelIndex &parent);
    bool removeItem(const QModelIndex &index);
    bool setConnected(const QModelIndex &index, bool connected);
    bool setItem(const QModelIndex &index, const QUrl &url, const QString &name);
    TemplateFileItem::ItemType itemType(const QModelIndex &index) const;
    // Breadth first below parent, at most depth levels (-1: any); invalid for depth 0 or < -1.
    QModelIndex find(const QString &name, const QModelIndex &parent, int depth) const;
    QModelIndex systemIndex(const QString &system) const;
    QModelIndex directoryIndex(const QModelIndex &systemIndex, const QString &directory) const;
    QModelIndex indexForUrl(const QUrl &url) const;

    // A system URL (fserv, host = address, query item "name"): a system row named by the
    // item "name" (else the host) with its two directory rows, all disconnected. Does not look
    // for a row of the same system.
    QModelIndex addSystem(const QUrl &systemUrl);
    bool removeSystem(const QString &system);
    bool setSystemConnected(const QString &system, bool connected);
    QList<QUrl> systemUrls() const;

    // Rows under "Local templates", named after each URL's file, then sorted by name.
    bool addLocalTemplates(const QList<QUrl> &urls);
    bool clearLocalTemplates();
    void setLocalUrl(const QUrl &url);
    bool clearDirectory(const QUrl &url);

    QString describe(const QModelIndex &index) const;
    void dump(QTextStream &stream, const QModelIndex &index, int level) const;
    void dumpItems(QTextStream &stream, const TemplateFileItem *item, int level) const;

    static QString localTemplatesTitle();
    static QString remoteTemplatesTitle();
    static QString customTemplatesTitle();
    static QString stockTemplatesTitle();
    // The expression that a template file's name matches.
    static QString templateFileFilter();

private:
    TemplateFileItem *itemFor(const QModelIndex &index) const;
    QModelIndex indexFor(TemplateFileItem *item) const;
    bool readsConnected(const TemplateFileItem *item) const;
    TemplateFileItem::ItemType typeOf(const TemplateFileItem *item) const;

    TemplateFileItem *root;
    TemplateFileItem *localGroup;
    TemplateFileItem *remoteGroup;
};

} // namespace CVReportView

#endif
