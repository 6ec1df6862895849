// PLACEHOLDER: replaced by the real tests.
#include <QtTest>
class TestNumberEntry : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestNumberEntry)
#include "test_number_entry.moc"
