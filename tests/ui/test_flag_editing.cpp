// PLACEHOLDER: replaced by the real tests.
#include <QtTest>
class TestFlagEditing : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestFlagEditing)
#include "test_flag_editing.moc"
