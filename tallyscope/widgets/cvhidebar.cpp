#include "cvhidebar.h"

#include "cvhidebarhandle.h"

#include <QEasingCurve>
#include <QPainter>
#include <QTimeLine>

namespace {

const int animationMs = 100;
const int frameIntervalMs = 10;

} // namespace

CVHideBar::CVHideBar(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_handle = new CVHideBarHandle(title, this);
    m_timeLine = new QTimeLine(animationMs, this);
    m_timeLine->setLoopCount(1);
    m_timeLine->setUpdateInterval(frameIntervalMs);
    m_timeLine->setEasingCurve(QEasingCurve::InOutSine);
    connect(m_timeLine, SIGNAL(valueChanged(qreal)), this, SLOT(onNewFrame(qreal)));
    connect(m_handle, SIGNAL(clicked()), this, SLOT(toggleWidgetVisible()));
}

void CVHideBar::setWidget(QWidget *widget)
{
    if (m_widget || !widget)
        return;
    m_widget = widget;
    // Re-parenting hides a widget, so its visibility is set afterwards.
    widget->setParent(this);
    widget->setVisible(m_handle->isExpanded());
    setSizePolicy(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    placeChildren();
    updateGeometry();
}

bool CVHideBar::isWidgetVisible() const
{
    return m_handle->isExpanded();
}

void CVHideBar::setWidgetVisible(bool visible)
{
    if (visible == isWidgetVisible())
        return;
    if (isVisible()) {
        toggleWidgetVisible();
        return;
    }
    if (m_widget)
        m_widget->setVisible(visible);
    m_progress = visible ? 0.0 : -1.0;
    m_handle->setExpanded(visible);
    // The layout around the bar asks again when it is shown.
    updateGeometry();
}

void CVHideBar::toggleWidgetVisible()
{
    // Without a widget there is nothing to open or close; the title stays as it is.
    if (m_timeLine->state() == QTimeLine::Running || !m_widget)
        return;
    // Opening runs the value from 1 down to 0, closing from 0 up to 1.
    m_timeLine->setDirection(m_handle->isExpanded() ? QTimeLine::Forward : QTimeLine::Backward);
    m_timeLine->start();
    m_handle->setExpanded(!m_handle->isExpanded());
    m_snapshot = m_widget->grab();
}

void CVHideBar::onNewFrame(qreal value)
{
    if (!m_widget)
        return;
    const QSize before = sizeHint();
    m_progress = value * m_widget->sizeHint().height();
    m_widget->setVisible(m_progress == 0.0);
    if (sizeHint() != before) {
        if (parentWidget())
            updateGeometry();
        else
            resize(sizeHint());
    }
    update();
}

QSize CVHideBar::sizeHint() const
{
    if (!m_widget)
        return QSize(width(), m_handle->sizeHint().height());
    const QSize widgetHint = m_widget->sizeHint();
    const int h = widgetHint.height();
    double collapsed = m_progress;
    if (collapsed == -1.0)
        collapsed = m_handle->isExpanded() ? 0.0 : h;
    if (collapsed == h)
        return m_handle->sizeHint();
    return QSize(widgetHint.width(), h + m_handle->height() + 1 - int(m_progress));
}

void CVHideBar::placeChildren()
{
    const int handleHeight = m_handle->sizeHint().height();
    m_handle->setGeometry(0, 0, width(), handleHeight);
    if (m_widget)
        m_widget->setGeometry(0, handleHeight, width(), m_widget->sizeHint().height());
}

void CVHideBar::resizeEvent(QResizeEvent *event)
{
    placeChildren();
    QWidget::resizeEvent(event);
}

void CVHideBar::paintEvent(QPaintEvent *)
{
    // Only while animating: the picture of the widget slides and fades under the title.
    if (!m_widget || m_widget->isVisible() || height() == m_handle->height()
        || m_snapshot.isNull() || m_widget->height() <= 0) {
        return;
    }
    const double opacity = 1.0 - m_progress / m_widget->height();
    const int y0 = qMax(0, int(m_progress));
    const qreal ratio = m_snapshot.devicePixelRatio();
    QPainter painter(this);
    painter.setOpacity(qBound(0.0, opacity, 1.0));
    const QRectF source(0, y0 * ratio, m_snapshot.width(), m_snapshot.height() - y0 * ratio);
    painter.drawPixmap(QPointF(0, m_handle->height()), m_snapshot, source);
}
