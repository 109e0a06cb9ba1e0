#ifndef MODALDRIVER_H
#define MODALDRIVER_H

// Answers modal dialogs as a user would, once they run their own event loop: each driver
// looks every 10 ms until its dialog shows up, or until the driver is destroyed.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTimer>

// Answers the next message box with the given button once it runs, noting its title and text.
// It looks until the box shows up or the answer is destroyed.
class MessageBoxAnswer : public QObject
{
public:
    QString title;
    QString text;
    bool shown = false;

    void answerNext(QMessageBox::StandardButton button)
    {
        connect(&timer, &QTimer::timeout, this, [this, button]() {
            QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            timer.stop();
            shown = true;
            title = box->windowTitle();
            text = box->text();
            box->button(button)->click();
        });
        timer.start(10);
    }

private:
    QTimer timer;
};

// Presses a button of the next modal file-store dialog once it runs.
class DialogButtonPress : public QObject
{
public:
    explicit DialogButtonPress(QDialogButtonBox::StandardButton button)
    {
        connect(&timer, &QTimer::timeout, this, [this, button]() {
            QDialog *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer.stop();
            dialog->findChild<QDialogButtonBox *>("m_buttonbox")->button(button)->click();
        });
        timer.start(10);
    }

private:
    QTimer timer;
};

#endif
