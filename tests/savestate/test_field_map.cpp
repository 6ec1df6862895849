// PLACEHOLDER: replaced by the real tests.
#include <QtTest>
class TestFieldMap : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestFieldMap)
#include "test_field_map.moc"
