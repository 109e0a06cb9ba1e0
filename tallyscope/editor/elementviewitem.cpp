#include "elementviewitem.h"

namespace CVReportView {

namespace {

void makePaletteEntry(QStandardItem *item)
{
    item->setEditable(false);
    item->setDragEnabled(true);
}

} // namespace

ElementViewItem::ElementViewItem(const QIcon &icon, const QString &name)
    : QStandardItem(icon, name)
{
    makePaletteEntry(this);
}

ElementViewItem::ElementViewItem(const QString &name) : QStandardItem(name)
{
    makePaletteEntry(this);
}

} // namespace CVReportView
