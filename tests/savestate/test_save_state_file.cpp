// PLACEHOLDER: replaced by the real tests.
#include <QtTest>
class TestSaveStateFile : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestSaveStateFile)
#include "test_save_state_file.moc"
