#include "inputwidget.h"

#include <QGridLayout>

namespace CVReportView {

InputWidget::InputWidget(const QString &id, QWidget *parent)
    : QWidget(parent), id(id)
{
}

QGridLayout *InputWidget::createGrid()
{
    QGridLayout *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    return grid;
}

} // namespace CVReportView
