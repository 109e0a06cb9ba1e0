/*
 * Builds the zoom label and spin box and keeps them in step with the canvas's zoom. The spin box
 * value and the preset actions set the canvas zoom as value divided by 100; the canvas's
 * zoomChanged updates the spin box with its signals blocked, so the value shown never sets the
 * zoom again.
 */
#include "zoomcontrol.h"

#include "canvas.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QtMath>

namespace CVReportView {

ZoomControl::ZoomControl(Canvas *canvas, QWidget *parent) : QWidget(parent), canvas(canvas)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    zoomLabel = new QLabel(tr("Zoom"), this);
    zoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(zoomLabel);

    zoomSpinBox = new QSpinBox(this);
    zoomSpinBox->setSuffix(QStringLiteral("%"));
    // The range is 25% to 6400% in steps of 25; every preset lies inside it.
    zoomSpinBox->setMinimum(25);
    zoomSpinBox->setMaximum(6400);
    zoomSpinBox->setSingleStep(25);
    zoomSpinBox->setValue(100);
    zoomSpinBox->setFixedWidth(60);
    zoomSpinBox->setToolTip(tr("Zoom factor in percent"));
    // With this policy a right-click on the spin box lists the preset actions added below.
    zoomSpinBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    const struct {
        const char *text;
        int percent;
    } presets[] = {
        { QT_TR_NOOP("400%"), 400 }, { QT_TR_NOOP("300%"), 300 }, { QT_TR_NOOP("250%"), 250 },
        { QT_TR_NOOP("200%"), 200 }, { QT_TR_NOOP("150%"), 150 }, { QT_TR_NOOP("100%"), 100 },
        { QT_TR_NOOP("75%"), 75 },   { QT_TR_NOOP("50%"), 50 },   { QT_TR_NOOP("25%"), 25 },
    };
    for (const auto &preset : presets) {
        // The texts are only marked by QT_TR_NOOP, so they are translated here at run time.
        auto *action = new QAction(tr(preset.text), zoomSpinBox);
        // The percent travels in the action's data; onZoomAction reads it back.
        action->setData(preset.percent);
        zoomSpinBox->addAction(action);
        connect(action, SIGNAL(triggered()), this, SLOT(onZoomAction()));
    }
    connect(zoomSpinBox, SIGNAL(valueChanged(int)), this, SLOT(onNewZoomSet(int)));
    layout->addWidget(zoomSpinBox);
    connect(canvas, SIGNAL(zoomChanged(qreal)), this, SLOT(onZoomChanged(qreal)));

    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Fixed);
    setSizePolicy(policy);
}

void ZoomControl::onZoomChanged(qreal factor)
{
    // The previous blocking state is restored, not forced off, so a caller that had blocked the
    // box stays blocked.
    const bool blocked = zoomSpinBox->blockSignals(true);
    // A factor of 1.234 shows 123; a factor of 0.1 gives 10, which QSpinBox clamps to 25.
    zoomSpinBox->setValue(qRound(factor * 100));
    zoomSpinBox->blockSignals(blocked);
}

void ZoomControl::onNewZoomSet(int percent)
{
    // 150 gives a factor of 1.5.
    canvas->setZoom(percent / 100.0);
}

void ZoomControl::onZoomAction()
{
    // Called directly rather than through a signal, sender is null and nothing happens.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    bool isNumber = false;
    const int percent = action->data().toInt(&isNumber);
    if (isNumber)
        canvas->setZoom(percent / 100.0);
}

} // namespace CVReportView
