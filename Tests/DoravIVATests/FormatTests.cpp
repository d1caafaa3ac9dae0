/*
 * Pins the text that two formatters produce from a number of seconds: `duration` as a clock and
 * `elapsed` in words. Each table feeds one test body, which runs once per row, and the rows sit at
 * the points where rounding or the choice of units changes the result.
 */
#include "DoravIVA/Model/Format.h"

#include <QtTest>

using DoravIVA::Format::duration;
using DoravIVA::Format::elapsed;

class FormatTests : public QObject {
    Q_OBJECT

private slots:
    void durationReadsAsAClock_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "—";
        QTest::newRow("negative") << -5.0 << "—";
        // NaN compares false with everything, so a plain test for zero or less would let it
        // through.
        QTest::newRow("not a number") << std::nan("") << "—";
        QTest::newRow("under a minute") << 59.0 << "0:59";
        // Rounding comes before the split: 59.5 becomes 60 seconds, hence 1:00 and not 0:60.
        QTest::newRow("rounds half up") << 59.5 << "1:00";
        QTest::newRow("minutes") << 754.0 << "12:34";
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        // 3725 is 3600 + 2 × 60 + 5; minutes are padded once there are hours.
        QTest::newRow("hours") << 3725.0 << "1:02:05";
    }
    void durationReadsAsAClock() {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(duration(seconds)), expected);
    }

    void unknownDurationIsADash() { QCOMPARE(QString::fromStdString(duration(std::nullopt)), QString("—")); }

    void elapsedReadsInMinutesAndSeconds_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "0 s";
        QTest::newRow("rounded") << 42.4 << "42 s";
        // Below a minute the unit is chosen before rounding, so 59.6 stays in seconds and reads
        // 60.
        QTest::newRow("just under a minute") << 59.6 << "60 s";
        QTest::newRow("a minute") << 60.0 << "1 min 0 s";
        QTest::newRow("ninety") << 90.0 << "1 min 30 s";
        QTest::newRow("last second") << 119.0 << "1 min 59 s";
        // Here rounding comes first: 119.6 becomes 120, which is 2 min 0 s.
        QTest::newRow("carries instead of 60 s") << 119.6 << "2 min 0 s";
        QTest::newRow("long") << 754.2 << "12 min 34 s";
    }
    void elapsedReadsInMinutesAndSeconds() {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(elapsed(seconds)), expected);
    }
};

QTEST_GUILESS_MAIN(FormatTests)
#include "FormatTests.moc"
