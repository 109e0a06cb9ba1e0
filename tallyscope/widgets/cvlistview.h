#ifndef CVLISTVIEW_H
#define CVLISTVIEW_H

#include <QAbstractScrollArea>
#include <QPointer>
#include <QStringList>
#include <QVector>

class CVHeader;
class CVListViewItem;
class CVListViewItemIterator;
class CVSearchBar;
class QDropEvent;
class QMimeData;
class QShortcut;
class QTimer;

// A multi-column tree view drawn by hand. Rows are CVListViewItem objects under an invisible
// root; the columns are the sections of a CVHeader laid over the viewport. Content coordinates:
// x from the left edge of the first visible column, y = visible row index x rowHeight().
class CVListView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum SearchDirection { SearchForward = 0, SearchBackward = 1 };
    Q_ENUM(SearchDirection)

    explicit CVListView(QWidget *parent = nullptr);
    ~CVListView() override;

    void addColumn(const QString &label, int width = -1, Qt::Alignment alignment = Qt::AlignLeft,
                   bool visible = true);
    void insertItem(CVListViewItem *item);
    CVListViewItem *firstChild() const;
    CVListViewItem *currentItem() const { return m_currentItem; }
    virtual void setCurrentItem(CVListViewItem *item);
    virtual void deleteItem(CVListViewItem *item);
    void ensureItemVisible(CVListViewItem *item);
    CVListViewItem *itemAt(int contentsY) const;
    QPoint contentsToViewport(const QPoint &pos) const;
    QPoint viewportToContents(const QPoint &pos) const;
    void updateScrollBars();

    void setSortColumn(int column);
    int sortColumn() const { return m_sortColumn; }
    void setSortOrder(bool descending);
    bool sortDescending() const { return m_sortDescending; }
    int fitColumnWidth(int column) const;
    void setChecksEnabled(bool enabled);
    bool findItem(const QString &text, int column) const;
    void setStretchMode(int mode);
    void setSettingsGroup(const QString &group);
    void setSearchShortcutEnabled(bool enabled);
    Qt::Alignment columnAlignment(int column) const;
    QSize sizeHint() const override;

    CVHeader *header() const { return m_header; }
    CVSearchBar *searchBar() const { return m_searchBar; }
    int rowHeight() const { return m_rowHeight; }
    // 0: no item becomes current and a click on the text of column 0 toggles its check box;
    // 1: one current item.
    int selectionMode() const { return m_selectionMode; }
    void setSelectionMode(int mode) { m_selectionMode = mode; }
    bool rootIsDecorated() const { return m_rootIsDecorated; }
    void setRootIsDecorated(bool decorated);
    // MIME formats accepted for drops that no item takes.
    QStringList dropFormats() const { return m_dropFormats; }
    void setDropFormats(const QStringList &formats) { m_dropFormats = formats; }
    void addRefusedDragSource(QWidget *source) { m_refusedDragSources.append(source); }
    // Drops near the edge of a row insert between rows instead of onto the item.
    bool dropBetweenItems() const { return m_dropBetweenItems; }
    void setDropBetweenItems(bool enabled) { m_dropBetweenItems = enabled; }
    bool cellWidgetsEnabled() const { return m_cellWidgetsEnabled; }
    void setCellWidgetsEnabled(bool enabled) { m_cellWidgetsEnabled = enabled; }
    bool doubleClickOpens() const { return m_doubleClickOpens; }
    void setDoubleClickOpens(bool enabled) { m_doubleClickOpens = enabled; }
    int contextColumn() const { return m_contextColumn; }
    SearchDirection searchDirection() const { return m_searchDirection; }

    void registerIterator(CVListViewItemIterator *iterator);
    void unregisterIterator(CVListViewItemIterator *iterator);
    // Lets go of an item that leaves the tree; called before it is unlinked.
    void itemRemoved(CVListViewItem *item);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void doubleClicked(CVListViewItem *item);
    void returnPressed(CVListViewItem *item);
    void deletePressed(CVListViewItem *item);
    void selectionChanged(CVListViewItem *current);
    void selectionChanged(CVListViewItem *current, CVListViewItem *previous);
    void contextMenuRequested(CVListViewItem *item, const QPoint &globalPos, int column);
    void itemRenamed(CVListViewItem *item, int column, const QString &text);
    void itemRenamed(CVListViewItem *item, int column);
    void itemChecked(CVListViewItem *item, bool checked);
    void dropped(QDropEvent *event, CVListViewItem *insertBefore);
    void clicked(CVListViewItem *item);
    void renameCanceled(CVListViewItem *item);
    void sortingStarted();
    void sortingFinished();

public slots:
    void clear();
    void triggerUpdate();
    void startRename();
    void showSearchBar();
    virtual void search(const QString &text);
    virtual void nextSearchResult();
    virtual void previousSearchResult();
    void setSearchDirection(CVListView::SearchDirection direction);
    void onFitContentsOfColumns();
    void onLayoutChanged();
    void onHeaderClicked(int section);
    void onUpdate();
    void onRenameTimer();
    void onDragTimer();
    void onReturnPressed();
    void onResizeHandleDoubleClicked(int section);
    void scrollUp();
    void scrollDown();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class CVListViewItem;
    friend class CVListViewItemIterator;

    void changeCurrentItem(CVListViewItem *item);
    void cancelCurrentRename();
    void invalidateAllSorting();
    void itemDestroyed(CVListViewItem *item);
    void clearDropTarget();
    void clearDropInsertItem();
    bool offersDropFormat(const QMimeData *data) const;
    bool isSearchMatch(CVListViewItem *item) const;
    int branchIndent(const CVListViewItem *item) const;

    CVListViewItem *m_rootItem = nullptr;
    int m_selectionMode = 1;
    CVListViewItem *m_currentItem = nullptr;
    CVListViewItem *m_dropTargetItem = nullptr;
    CVListViewItem *m_dropInsertItem = nullptr;
    // The item being dragged out of this view, until the drag ends or the item is deleted.
    CVListViewItem *m_dragSourceItem = nullptr;
    CVHeader *m_header = nullptr;
    QTimer *m_updateTimer = nullptr;
    QTimer *m_renameTimer = nullptr;
    QTimer *m_dragOpenTimer = nullptr;
    QTimer *m_autoScrollTimer = nullptr;
    int m_rowHeight = 0;
    int m_sortColumn = 0;
    bool m_sortDescending = false;
    bool m_rootIsDecorated = true;
    QList<CVListViewItemIterator *> m_iterators;
    bool m_renameArmed = false;
    bool m_pressConsumed = false;
    bool m_dropBetweenItems = false;
    int m_pressedColumn = 0;
    QPoint m_pressPos;
    QVector<QWidget *> m_cellWidgets;
    QStringList m_dropFormats;
    QList<QPointer<QWidget>> m_refusedDragSources;
    QString m_searchText;
    CVListViewItem *m_lastSearchHit = nullptr;
    CVSearchBar *m_searchBar = nullptr;
    SearchDirection m_searchDirection = SearchForward;
    QShortcut *m_searchShortcut = nullptr;
    int m_contextColumn = -1;
    bool m_cellWidgetsEnabled = true;
    bool m_doubleClickOpens = true;
};

#endif // CVLISTVIEW_H
