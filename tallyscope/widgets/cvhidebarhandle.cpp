#include "cvhidebarhandle.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QTimer>

namespace {

const int angleStepDegrees = 10;
const int expandedAngle = 90;
const int animationIntervalMs = 10;

} // namespace

CVHideBarHandle::CVHideBarHandle(const QString &title, QWidget *parent)
    : QWidget(parent),
      m_title(title)
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    m_animationTimer = new QTimer(this);
    connect(m_animationTimer, SIGNAL(timeout()), this, SLOT(onAnimate()));
}

void CVHideBarHandle::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    if (isVisible()) {
        m_angleStep = expanded ? angleStepDegrees : -angleStepDegrees;
        m_animationTimer->start(animationIntervalMs);
    } else {
        m_angle = expanded ? expandedAngle : 0;
    }
    emit stateChanged(expanded);
}

void CVHideBarHandle::onAnimate()
{
    m_angle += m_angleStep;
    if (m_angle == expandedAngle || m_angle == 0)
        m_animationTimer->stop();
    update();
}

QSize CVHideBarHandle::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return QSize(fm.horizontalAdvance(m_title) + fm.height() + 8, fm.height() + 2);
}

void CVHideBarHandle::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void CVHideBarHandle::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    emit clicked();
}

void CVHideBarHandle::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
        event->accept();
        emit clicked();
        return;
    }
    event->ignore();
}

void CVHideBarHandle::focusInEvent(QFocusEvent *)
{
    update();
}

void CVHideBarHandle::focusOutEvent(QFocusEvent *)
{
    update();
}

void CVHideBarHandle::enterEvent(QEvent *)
{
    m_hovered = true;
    update();
}

void CVHideBarHandle::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void CVHideBarHandle::paintEvent(QPaintEvent *)
{
    const int h = height();
    const int s = h % 2 ? h : h - 1;
    const int a = (s - 5) / 2;
    QPainter painter(this);

    painter.save();
    painter.translate(a + 1, a + 1);
    painter.rotate(m_angle);
    QPainterPath triangle;
    triangle.moveTo(-a / 2, -a);
    triangle.lineTo(a / 2 + 1, 0);
    triangle.lineTo(-a / 2, a);
    triangle.closeSubpath();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(m_hovered ? palette().brush(QPalette::Base)
                               : palette().brush(QPalette::WindowText));
    painter.drawPath(triangle);
    painter.restore();

    QRect bounding;
    painter.drawText(QRect(QPoint(s + 4, 1), QPoint(width() - 1, s - 1)),
                     Qt::AlignLeft | Qt::AlignVCenter, m_title, &bounding);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = bounding.adjusted(-2, 0, 2, 0);
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}
