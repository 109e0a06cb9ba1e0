#ifndef CVHIDEBARHANDLE_H
#define CVHIDEBARHANDLE_H

#include <QWidget>

class QTimer;

// The title line of a CVHideBar: a triangle that turns from pointing right (collapsed) to
// pointing down (expanded), and the title. A click, Space or Return asks for a toggle.
class CVHideBarHandle : public QWidget
{
    Q_OBJECT
public:
    CVHideBarHandle(const QString &title, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    int angle() const { return m_angle; }
    QString title() const { return m_title; }

    QSize sizeHint() const override;

signals:
    void stateChanged(bool expanded);
    void clicked();

public slots:
    void onAnimate();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded = false;
    bool m_hovered = false;
    QString m_title;
    int m_angle = 0;
    int m_angleStep = 0;
    QTimer *m_animationTimer = nullptr;
};

#endif // CVHIDEBARHANDLE_H
