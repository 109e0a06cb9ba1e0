#ifndef CVREPORTVIEW_BUTTONSELECTOR_H
#define CVREPORTVIEW_BUTTONSELECTOR_H

#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QIcon;

namespace CVReportView {

class ButtonSelectorButton;

// The panel of checkable buttons that switches the main window's views: one button per view,
// two to a row, exactly one checked once the first exists. A button's index is the order in
// which it was added.
class ButtonSelector : public QWidget
{
    Q_OBJECT

public:
    explicit ButtonSelector(QWidget *parent = nullptr);
    ~ButtonSelector() override;

    // The first button becomes current at once and is announced before this returns.
    int addButton(const QIcon &icon, const QString &text);
    // As if the user clicked that button; an index outside the buttons is ignored.
    void setCurrentIndex(int index);
    // -1 before the first button exists.
    int currentIndex() const { return m_currentIndex; }
    int count() const { return m_buttons.size(); }
    QAbstractButton *button(int index) const;

signals:
    void currentIndexChanged(int index);

public slots:
    void onButtonClicked(QAbstractButton *button);

private:
    QGridLayout *m_layout;
    QButtonGroup *m_group;
    // Not owned: the buttons are children of the selector.
    QList<ButtonSelectorButton *> m_buttons;
    int m_currentIndex = -1;
};

} // namespace CVReportView

#endif
