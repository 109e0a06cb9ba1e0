#ifndef CVREPORTVIEW_TEMPLATEFILEITEM_H
#define CVREPORTVIEW_TEMPLATEFILEITEM_H

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

namespace CVReportView {

// One row of the TemplateFileModel's tree: a name, a location and the row's own connected
// flag. A node owns its children; it does not add itself to its parent.
class TemplateFileItem
{
public:
    // The kind of a row follows from its place in the tree.
    enum ItemType {
        NoType = 0,
        LocalDirectory = 1,
        ServerRoot = 2,
        Server = 3,
        ServerDirectory = 4
    };

    explicit TemplateFileItem(TemplateFileItem *parent = nullptr);
    ~TemplateFileItem();
    TemplateFileItem(const TemplateFileItem &) = delete;
    TemplateFileItem &operator=(const TemplateFileItem &) = delete;

    void appendChild(TemplateFileItem *child);
    void insertChild(int row, TemplateFileItem *child);
    // Out of the children, not deleted; null for a row out of range.
    TemplateFileItem *takeChild(int row);
    void deleteChildren();
    TemplateFileItem *child(int row) const;
    int childCount() const { return children.size(); }
    int columnCount() const { return 1; }
    // 0 without a parent, -1 when the parent does not hold it.
    int row() const;
    TemplateFileItem *parent() const { return m_parent; }
    QString data(int column) const;
    // Depth first: every child's children, then this node's children.
    void sortChildren(Qt::SortOrder order);

    static QString typeName(ItemType type);

    QList<TemplateFileItem *> children;
    QString name;
    QUrl url;
    bool connected = true;

private:
    TemplateFileItem *m_parent;
};

bool lessThan(const TemplateFileItem *a, const TemplateFileItem *b);
bool greaterThan(const TemplateFileItem *a, const TemplateFileItem *b);

} // namespace CVReportView

Q_DECLARE_METATYPE(CVReportView::TemplateFileItem::ItemType)

#endif
