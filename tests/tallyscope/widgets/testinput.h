#ifndef TESTINPUT_H
#define TESTINPUT_H

// Mouse and menu input for offscreen widget tests. QTest moves the mouse by moving the cursor,
// which the offscreen platform does not turn into events, and it cannot hold a button during a
// move.

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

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

// Shows the context menu of target at pos and lets act work on the menu while it is open.
inline void runContextMenu(QWidget *target, const QPoint &pos, std::function<void(QMenu *)> act)
{
    QTimer::singleShot(0, [act] {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        act(menu);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
}

// Chooses the entry of an open menu by its text, as a user with the keyboard would.
inline void chooseMenuEntry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            menu->setActiveAction(action);
    }
    QTest::keyClick(menu, Qt::Key_Return);
}

#endif // TESTINPUT_H
