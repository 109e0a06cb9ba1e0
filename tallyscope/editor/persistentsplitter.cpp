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

bool PersistentSplitter::restoreSettings()
{
    setStretchFactor(1, 1);
    if (m_keyName.isEmpty()) {
        qWarning() << "No stored settings for splitter with keyname:" << m_keyName;
        return false;
    }
    return restoreState(QSettings().value(m_keyName).toByteArray());
}

bool PersistentSplitter::saveSettings()
{
    if (m_keyName.isEmpty())
        return false;
    const QByteArray state = saveState();
    QSettings().setValue(m_keyName, state);
    return !state.isEmpty();
}

} // namespace CVReportView
