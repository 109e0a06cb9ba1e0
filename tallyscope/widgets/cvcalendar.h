#ifndef CVCALENDAR_H
#define CVCALENDAR_H

#include <QDate>
#include <QFrame>
#include <QMap>
#include <QPixmap>
#include <QRect>
#include <QVector>

class QToolButton;

// A month calendar that selects a day, a week (Monday to Sunday), a month, a quarter, a half
// year or a year. Outside day mode the selected date is always the first day of its interval.
class CVCalendar : public QFrame
{
    Q_OBJECT
public:
    enum SelectionMode {
        SelectDay = 0,
        SelectWeek = 1,
        SelectMonth = 2,
        SelectQuarter = 3,
        SelectHalfYear = 4,
        SelectYear = 5
    };
    Q_ENUM(SelectionMode)

    explicit CVCalendar(QWidget *parent = nullptr);

    QDate date() const { return m_selectedDate; }
    SelectionMode selectionMode() const { return m_mode; }
    void setDate(const QDate &date);
    void setSelectionMode(SelectionMode mode);
    void setBoldDates(const QList<QDate> &dates);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void dateChanged(const QDate &date);
    void dateSelected(const QDate &date);

public slots:
    void incMonth();
    void decMonth();
    void incYear();
    void decYear();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void stepMonths(int months);
    void stepYears(int years);
    // The rectangles of the month name and the year; places the arrow buttons beside them.
    void layoutHeader(QRect *monthRect, QRect *yearRect);

    QDate m_selectedDate;
    QMap<QDate, bool> m_boldDates;
    SelectionMode m_mode = SelectDay;
    QPixmap m_leftArrow;
    QPixmap m_rightArrow;
    QVector<QRect> m_cellRects;
    QDate m_firstCellDate;
    QToolButton *m_prevMonthButton = nullptr;
    QToolButton *m_nextMonthButton = nullptr;
    QToolButton *m_prevYearButton = nullptr;
    QToolButton *m_nextYearButton = nullptr;
    int m_monthStep = 1;
};

#endif // CVCALENDAR_H
