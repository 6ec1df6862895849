// PLACEHOLDER: replaced by the real tests.
#include <QtTest>
class TestWindows : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestWindows)
#include "test_windows.moc"
