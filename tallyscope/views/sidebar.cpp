/*
 * Keeps the owning view in the constant view pointer.
 */
#include "sidebar.h"

namespace CVReportView {

SideBar::SideBar(View *view, QWidget *parent) : QWidget(parent), view(view) {}

} // namespace CVReportView
