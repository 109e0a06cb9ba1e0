/*
 * Turns Return and Enter combinations into actions on the editor. event checks each key press
 * against those actions before QPlainTextEdit handles it, so a matching key triggers its action
 * instead of editing text. onActivate emits the whole text, and onNewLine inserts a block at the
 * cursor.
 */
#include "sqleditor.h"

#include <QAction>
#include <QKeyEvent>
#include <QTextCursor>

namespace CVReportView {

SqlEditor::SqlEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    setExecuteOnReturn(true);
}

void SqlEditor::setExecuteOnReturn(bool execute)
{
    // Deleting every action on the editor first means a mode switch replaces the bindings instead
    // of adding to them; this also removes any other action added to the editor.
    qDeleteAll(actions());
    const struct {
        int key;
        const char *slot;
    } executeBindings[] = {
        { Qt::Key_Return, SLOT(onActivate()) },
        { Qt::Key_Enter | Qt::KeypadModifier, SLOT(onActivate()) },
        { Qt::Key_Return | Qt::ShiftModifier, SLOT(onNewLine()) },
        { Qt::Key_Enter | Qt::KeypadModifier | Qt::ShiftModifier, SLOT(onNewLine()) },
    }, newlineBindings[] = {
        { Qt::Key_Return | Qt::ShiftModifier, SLOT(onActivate()) },
        { Qt::Key_Enter | Qt::KeypadModifier | Qt::ShiftModifier, SLOT(onActivate()) },
    };
    const auto bind = [this](int key, const char *slot) {
        auto *action = new QAction(this);
        action->setShortcut(QKeySequence(key));
        // Only while the editor has the focus: Return elsewhere in the window is not a query.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, SIGNAL(triggered()), this, slot);
        addAction(action);
    };
    if (execute) {
        for (const auto &binding : executeBindings)
            bind(binding.key, binding.slot);
    } else {
        for (const auto &binding : newlineBindings)
            bind(binding.key, binding.slot);
    }
}

bool SqlEditor::event(QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(e);
        const int key = keyEvent->key();
        if (key != 0 && key != Qt::Key_unknown) {
            // Key and modifiers form one sequence, and keypad Enter arrives with KeypadModifier,
            // which is why the Enter bindings include it.
            const QKeySequence pressed(key | int(keyEvent->modifiers()));
            for (QAction *action : actions()) {
                for (const QKeySequence &shortcut : action->shortcuts()) {
                    // Both an exact and a partial match trigger the action and consume the event;
                    // the first matching action in the list wins.
                    if (pressed.matches(shortcut) != QKeySequence::NoMatch) {
                        action->trigger();
                        e->accept();
                        return true;
                    }
                }
            }
        }
    }
    return QPlainTextEdit::event(e);
}

void SqlEditor::onActivate()
{
    emit activate(toPlainText());
}

void SqlEditor::onNewLine()
{
    textCursor().insertBlock();
}

} // namespace CVReportView
