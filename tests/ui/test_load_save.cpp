// PLACEHOLDER: replaced by the real tests.
#include <QtTest>
class TestLoadSave : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestLoadSave)
#include "test_load_save.moc"
