#ifndef CVLISTVIEWITEM_H
#define CVLISTVIEWITEM_H

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QRect>
#include <QString>
#include <QVector>
#include <Qt>

class CVListView;
class QDropEvent;
class QFrame;
class QLineEdit;
class QMimeData;
class QPainter;
class QRegExp;
class QStyleOption;
class QWidget;

// One row of a CVListView: a text per column, an icon, an optional check box, and children
// that are shown when the item is open. Children are kept in a double-linked list and sorted
// lazily by the view's sort column the first time they are walked in display order.
// Items are not QObjects; the view emits the signals on their behalf.
class CVListViewItem
{
public:
    explicit CVListViewItem(CVListView *view, bool checkable = false);
    explicit CVListViewItem(CVListViewItem *parent, bool checkable = false);
    virtual ~CVListViewItem();

    CVListViewItem(const CVListViewItem &) = delete;
    CVListViewItem &operator=(const CVListViewItem &) = delete;

    virtual void setOpen(bool open);
    bool isOpen() const { return m_open; }
    virtual bool isChecked() const;
    virtual void setChecked(bool checked, bool repaint = true);
    // Checked items below this one (the item itself not counted).
    int checkedDescendantCount() const { return m_checkedDescendants; }
    bool isCheckable() const { return m_checkable; }
    virtual void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Toggles the check box for a click at content position pos in column; the point (0, 0)
    // stands for the keyboard. Returns whether the check state changed.
    virtual bool toggleCheckAt(int column, const QPoint &pos);

    virtual int iconWidth() const;
    virtual QIcon icon() const;
    void setIcon(const QIcon &icon) { m_itemIcon = icon; }
    virtual QString text(int column) const;
    void setText(int column, const QString &text, bool update = true);
    virtual QString toolTip(int column) const;
    void setToolTip(int column, const QString &text);
    virtual QColor textColor() const;
    virtual bool isBold() const;
    virtual int compare(CVListViewItem *other) const;

    virtual void paintBackground(QPainter *painter, const QStyleOption &option, const QRect &rect,
                                 int column, int row);
    virtual void paintBranches(QPainter *painter, const QStyleOption &option, const QRect &rect,
                               int column, int row);
    virtual void paintCell(QPainter *painter, const QStyleOption &option, const QRect &rect,
                           int column);
    virtual void paintFocus(QPainter *painter, const QStyleOption &option, const QRect &rect);

    // Hooks for subclasses.
    virtual void renamed(int column, const QString &text);
    virtual QWidget *createCellWidget(int column);
    virtual QMimeData *mimeData();
    virtual void dragFinished(Qt::DropAction action);
    virtual bool acceptDrop(const QMimeData *data);
    virtual void dropped(QDropEvent *event);

    virtual void setup(CVListView *view, bool checkable);
    virtual void setup(CVListViewItem *parent, bool checkable);
    virtual void takeFromTree();

    void insertItem(CVListViewItem *child);
    void takeItem(CVListViewItem *child);
    void takeChildren();

    void setDragEnabled(bool enabled) { m_dragEnabled = enabled; }
    bool isDragEnabled() const { return m_dragEnabled; }
    void setExpandable(bool expandable, bool repaint = true);
    bool isExpandable() const { return m_expandable; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    void setRenameEnabled(int column, bool enabled);
    bool renameEnabled(int column) const;
    void startRename(int column);
    void okRename();
    void cancelRename();
    void removeRenameBox();
    bool isRenaming() const { return m_renameEditor != nullptr; }

    CVListView *listView() const { return m_view; }
    // The parent item; null for top-level items although they hang under the view's root.
    CVListViewItem *parent() const;
    CVListViewItem *firstChild(bool sort = true);
    CVListViewItem *firstChildUnsorted() const { return m_firstChildItem; }
    CVListViewItem *nextSibling() const { return m_nextSibling; }
    int childCount() const { return m_childCount; }
    int depth() const { return m_depth; }

    CVListViewItem *itemBelow();
    CVListViewItem *itemAbove();
    int totalRows();
    int itemPos();
    QRect itemRect();
    bool isShown() const;
    void repaint();

    void invalidateParentSort(bool update = true);
    void invalidateRows();
    void setDepth(int depth);
    void sortChildItems();

private:
    friend class CVListView;
    friend class CVListViewItemIterator;

    void init();
    void deleteChildren();
    void adjustCheckedCount(int delta);
    bool hasLinkedChild(const CVListViewItem *child) const;
    void cancelViewRename();
    // Makes view the view of this item and its descendants; the old view forgets them.
    void moveSubtreeToView(CVListView *view);

    CVListView *m_view = nullptr;
    QVector<QString> m_texts;
    CVListViewItem *m_parentItem = nullptr;
    CVListViewItem *m_prevSibling = nullptr;
    CVListViewItem *m_nextSibling = nullptr;
    CVListViewItem *m_firstChildItem = nullptr;
    int m_childCount = 0;
    int m_cachedRows = -1;
    int m_depth = -1;
    bool m_open = false;
    bool m_expandable = false;
    bool m_selected = false;
    bool m_childrenSorted = false;
    bool m_checkable = false;
    bool m_checked = false;
    bool m_dragEnabled = false;
    bool m_bold = false;
    QColor m_color;
    QRect m_expanderRect;
    QRect m_checkRect;
    QVector<QRect> m_cellRects;
    QRegExp *m_renameValidator = nullptr;
    QLineEdit *m_renameEditor = nullptr;
    QFrame *m_renameFrame = nullptr;
    int m_renameColumn = -1;
    QList<int> m_renamableColumns;
    QIcon m_itemIcon;
    bool m_checkEnabled = true;
    int m_checkedDescendants = 0;
    QVector<QString> m_toolTips;
    bool m_enabled = true;
};

// True when a sorts before b (a's compare(b) is negative).
bool cvListViewItemLessThan(const CVListViewItem *a, const CVListViewItem *b);

// Items travel as the arguments of the view's signals.
Q_DECLARE_METATYPE(CVListViewItem *)

#endif // CVLISTVIEWITEM_H
