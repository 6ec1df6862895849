// PLACEHOLDER: replaced by the real tests.
#include <QtTest>
class TestLayout : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestLayout)
#include "test_layout.moc"
