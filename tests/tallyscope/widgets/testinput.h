#ifndef TESTINPUT_H
#define TESTINPUT_H

// Mouse input for offscreen widget tests. QTest moves the mouse by moving the cursor, which the
// offscreen platform does not turn into events, and it cannot hold a button during a move.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline bool sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos,
                      Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

inline void pressAt(QWidget *widget, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(widget, QEvent::MouseButtonPress, pos, button, button, modifiers);
}

inline void releaseAt(QWidget *widget, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(widget, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

// A move with the left button held.
inline void dragTo(QWidget *widget, const QPoint &pos)
{
    sendMouse(widget, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}

// A move with no button held.
inline void hoverTo(QWidget *widget, const QPoint &pos)
{
    sendMouse(widget, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
}

inline void clickAt(QWidget *widget, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    pressAt(widget, pos, button, modifiers);
    releaseAt(widget, pos, button, modifiers);
}

// The events of a real double click: press, release, double click, release.
inline void doubleClickAt(QWidget *widget, const QPoint &pos)
{
    clickAt(widget, pos);
    sendMouse(widget, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
    releaseAt(widget, pos);
}

#endif // TESTINPUT_H
