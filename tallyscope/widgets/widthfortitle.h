#ifndef WIDTHFORTITLE_H
#define WIDTHFORTITLE_H

class QWidget;

// The width a window needs to show its whole title beside a title bar's icon and buttons:
// twice the title's width in the window's font, as the title bar's own font and buttons are
// the window system's and unknown here.
int widthForTitle(const QWidget *window);

#endif // WIDTHFORTITLE_H
