#ifndef CVCALENDARCOMBO_H
#define CVCALENDARCOMBO_H

#include <QDate>
#include <QPushButton>

class CVCalendar;
class QStyleOptionComboBox;

// A button drawn as a combo box that shows a date (ISO form) and drops a CVCalendar below
// itself. dateChanged is emitted when the popup closes with a date other than the one it opened
// with.
class CVCalendarCombo : public QPushButton
{
    Q_OBJECT
public:
    explicit CVCalendarCombo(QWidget *parent = nullptr);

    QDate date() const;
    CVCalendar *calendar() const { return m_popupCalendar; }
    void setDate(const QDate &date);

    bool eventFilter(QObject *watched, QEvent *event) override;
    QSize sizeHint() const override;

signals:
    void dateChanged(const QDate &date);

public slots:
    void popup();
    void popdown();
    void onDateChanged(const QDate &date);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void initComboOption(QStyleOptionComboBox *option) const;

    CVCalendar *m_popupCalendar = nullptr;
    bool m_ignoreNextPress = false;
    QDate m_dateAtPopup;
};

#endif // CVCALENDARCOMBO_H
