// PLACEHOLDER: replaced by the real tests.
#include <QtTest>
class TestEntryChecks : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestEntryChecks)
#include "test_entry_checks.moc"
