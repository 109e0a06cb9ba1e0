#ifndef CVREPORTVIEW_BUTTONSELECTORBUTTON_H
#define CVREPORTVIEW_BUTTONSELECTORBUTTON_H

#include <QPushButton>

namespace CVReportView {

// One button of the view selector: a checkable push button drawn by the style with its icon
// and text at the left edge instead of in the centre.
class ButtonSelectorButton : public QPushButton
{
public:
    ButtonSelectorButton(const QIcon &icon, const QString &text);

    // The rectangle the label is drawn in: the style's contents rectangle cut to the icon and
    // the text, so that the style's centring puts both at the left.
    QRect labelRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void initButtonOption(QStyleOptionButton *option) const;
};

} // namespace CVReportView

#endif
