#include "widthfortitle.h"

#include <QFontMetrics>
#include <QWidget>

int widthForTitle(const QWidget *window)
{
    return 2 * QFontMetrics(window->font()).horizontalAdvance(window->windowTitle());
}
