#ifndef CVREPORTVIEW_PERSISTENTSPLITTER_H
#define CVREPORTVIEW_PERSISTENTSPLITTER_H

#include <QSplitter>
#include <QString>

namespace CVReportView {

// A splitter that keeps its layout in the program's settings under its key name (QSplitter's
// state bytes). The owner calls restoreSettings once after adding the widgets; the layout is
// written when the splitter is destroyed, or earlier through saveSettings, with the sizes the
// panes were last shown at; a splitter never shown leaves what was stored.
class PersistentSplitter : public QSplitter
{
    Q_OBJECT

public:
    PersistentSplitter(const QString &keyName, Qt::Orientation orientation,
                       QWidget *parent = nullptr);
    explicit PersistentSplitter(const QString &keyName, QWidget *parent = nullptr);
    ~PersistentSplitter() override;

    QString keyName() const { return m_keyName; }

    // Gives the second widget the stretch; false when nothing usable was stored. Then, on a
    // first start, the panes get firstSizes when given, and each of them stretches, so that they
    // keep those shares as the window grows until the user moves a handle.
    bool restoreSettings(const QList<int> &firstSizes = QList<int>());
    // False, writing nothing, without a key name or before the splitter was ever shown; else
    // whether the stored state is non-empty.
    bool saveSettings();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_keyName;
    // Whether the splitter was ever on screen, so that its panes' sizes are the ones shown.
    bool m_shown = false;
};

} // namespace CVReportView

#endif
