#ifndef CVHEADER_H
#define CVHEADER_H

#include <QPixmap>
#include <QStyleOptionHeader>
#include <QVector>
#include <QWidget>

// The strip of column titles of a CVListView: sections that the user resizes by their right
// edge, reorders by dragging, hides and shows from a context menu; one visible section
// stretches to fill the width. Sections keep the index they were added with (their logical
// index); the visual order lists the visible ones from left to right.
class CVHeader : public QWidget
{
    Q_OBJECT
public:
    struct Section
    {
        QString label;
        int width = 0;
        Qt::Alignment alignment = Qt::AlignLeft;
        QString toolTip;
        // The width last chosen by the program or the user; the stretch section keeps at least it.
        int preferredWidth = 0;
    };

    enum StretchMode { StretchNone = 0, StretchFirst = 1, StretchLast = 2 };

    explicit CVHeader(QWidget *parent = nullptr);
    ~CVHeader() override;

    int count() const { return m_sections.size(); }
    int visibleCount() const { return m_visualOrder.size(); }
    int logicalIndex(int visual) const;
    int visualIndex(int section) const;
    bool isSectionVisible(int section) const;
    int sectionSize(int section) const;
    int sectionPos(int section) const;
    int sectionAt(int x) const;
    int totalWidth() const;
    QString sectionLabel(int section) const;
    Qt::Alignment sectionAlignment(int section) const;
    QString sectionToolTip(int section) const;
    int stretchSection() const;
    QStyleOptionHeader sectionStyleOption(int visual) const;
    QSize sizeHint() const override;

    int offset() const { return m_offset; }
    StretchMode stretchMode() const { return m_stretchMode; }
    void setStretchMode(StretchMode mode) { m_stretchMode = mode; }
    int sortSection() const { return m_sortSection; }
    bool isSortDescending() const { return m_sortDescending; }
    QString settingsGroup() const { return m_settingsGroup; }

    void addSection(const QString &label, int width, Qt::Alignment alignment = Qt::AlignLeft,
                    bool visible = true);
    void resizeSection(int section, int width);
    void setSectionWidth(int section, int width);
    void setSectionToolTip(int section, const QString &text);
    void setSectionVisible(int section, bool visible);
    void setSortIndicator(int section, bool descending);
    void restoreLayout(const QString &group);

public slots:
    void setOffset(int offset);
    void updateStretchSection();
    void onColumnChecked(bool checked);

signals:
    void clicked(int section);
    void layoutChanged();
    void resizeHandleDoubleClicked(int section);
    void fitContentsOfColumns();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool isValidSection(int section) const { return section >= 0 && section < count(); }
    int handleAt(int x) const;
    int boundaryNearest(int x) const;
    void saveLayout() const;
    QPixmap renderDragPixmap(int section) const;

    QString m_settingsGroup;
    QVector<Section> m_sections;
    QVector<int> m_visualOrder;
    int m_offset = 0;
    bool m_resizing = false;
    bool m_moving = false;
    int m_pressedSection = -1;
    int m_hoverSection = -1;
    int m_handleIndex = 0;
    int m_moveTarget = -1;
    int m_lastX = 0;
    int m_grabOffset = 0;
    int m_sortSection = 0;
    bool m_sortDescending = false;
    QPixmap m_dragPixmap;
    StretchMode m_stretchMode = StretchFirst;
};

#endif // CVHEADER_H
