#include "persistentsplitter.h"

#include <QDebug>
#include <QSettings>

namespace CVReportView {

PersistentSplitter::PersistentSplitter(const QString &keyName, Qt::Orientation orientation,
                                       QWidget *parent)
    : QSplitter(orientation, parent), m_keyName(keyName)
{
}

PersistentSplitter::PersistentSplitter(const QString &keyName, QWidget *parent)
    : QSplitter(parent), m_keyName(keyName)
{
}

PersistentSplitter::~PersistentSplitter()
{
    saveSettings();
}

bool PersistentSplitter::restoreSettings(const QList<int> &firstSizes)
{
    setStretchFactor(1, 1);
    bool restored = false;
    if (m_keyName.isEmpty())
        qWarning() << "No stored settings for splitter with keyname:" << m_keyName;
    else
        restored = restoreState(QSettings().value(m_keyName).toByteArray());
    if (!restored && !firstSizes.isEmpty()) {
        for (int i = 0; i < firstSizes.size(); ++i)
            setStretchFactor(i, 1);
        setSizes(firstSizes);
    }
    return restored;
}

bool PersistentSplitter::saveSettings()
{
    // A splitter never on screen, in a view the user did not open, has no split the user saw:
    // what was stored stays, and with nothing stored the next start is again a first start.
    if (m_keyName.isEmpty() || !m_shown)
        return false;
    // QSplitter keeps the sizes last set or dragged, not those the panes have since the
    // window was resized or the stretch shared out the rest: a restart would show another
    // split than the one the user left. A hidden pane shows no size to keep.
    bool allPanesShown = true;
    for (int i = 0; i < count() && allPanesShown; ++i)
        allPanesShown = !widget(i)->isHidden();
    if (allPanesShown)
        setSizes(sizes());
    const QByteArray state = saveState();
    QSettings().setValue(m_keyName, state);
    return !state.isEmpty();
}

void PersistentSplitter::showEvent(QShowEvent *event)
{
    m_shown = true;
    QSplitter::showEvent(event);
}

} // namespace CVReportView
