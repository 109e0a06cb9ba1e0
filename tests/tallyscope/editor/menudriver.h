#ifndef MENUDRIVER_H
#define MENUDRIVER_H

// Chooses an entry of the next popup menu, as a user would with the keyboard, once the menu
// runs its own event loop. The texts of the menu's actions are collected on the way.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>

class MenuDriver
{
public:
    // An empty text closes the menu without a choice.
    void chooseNext(const QString &text)
    {
        QTimer::singleShot(0, [this, text]() {
            QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            shown = true;
            entries.clear();
            enabled.clear();
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                entries << action->text();
                if (action->isEnabled())
                    enabled << action->text();
                if (action->text() == text)
                    chosen = action;
            }
            if (chosen && chosen->isEnabled()) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
    }

    bool shown = false;
    QStringList entries;
    QStringList enabled;
};

#endif
