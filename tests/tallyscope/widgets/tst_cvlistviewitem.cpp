#include <QtTest>
class TstX : public QObject { Q_OBJECT };
QTEST_MAIN(TstX)
#include "tst_cvlistviewitem.moc"
