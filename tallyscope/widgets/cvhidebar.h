#ifndef CVHIDEBAR_H
#define CVHIDEBAR_H

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class CVHideBarHandle;
class QTimeLine;

// A collapsible panel: a title line and below it one widget that a click on the title, Space or
// Return shows or hides, animated over 100 ms. The bar reports its changing height through its
// size hint, so the layout around it follows the animation.
class CVHideBar : public QWidget
{
    Q_OBJECT
public:
    explicit CVHideBar(const QString &title, QWidget *parent = nullptr);

    // Takes the first widget given (later calls are ignored) and makes it a child of the bar.
    void setWidget(QWidget *widget);
    QWidget *widget() const { return m_widget; }
    bool isWidgetVisible() const;
    void setWidgetVisible(bool visible);
    CVHideBarHandle *handle() const { return m_handle; }

    QSize sizeHint() const override;

public slots:
    void toggleWidgetVisible();
    void onNewFrame(qreal value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChildren();

    CVHideBarHandle *m_handle = nullptr;
    QPointer<QWidget> m_widget;
    QPixmap m_snapshot;
    QTimeLine *m_timeLine = nullptr;
    // Pixels of the widget's height that are collapsed; -1 before any animation or after an
    // immediate hide.
    double m_progress = -1.0;
};

#endif // CVHIDEBAR_H
