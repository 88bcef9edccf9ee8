// The load-profile viewer opened from the program's window on an archive
// filled in a temporary folder: a week of two channels, their lines and
// statistics, the hover text, stepping back a week, and CSV files imported
// with a malformed one named with its line in one message; a day with
// missing intervals and repeated stamps, its coverage, load-duration curve
// (ending where the coverage does) and comparison with the day before, its
// last time label and its irregular intervals whole, and what it exports.
// Pictures of the week in English and Traditional Chinese, and of that day
// in each language.
#include "archive/archive_setting.h"
#include "archive/archive_store.h"
#include "gui/app/archive_link.h"
#include "gui/lpviewer/archive_setting_dialog.h"
#include "gui/lpviewer/load_profile_chart.h"
#include "gui/lpviewer/load_profile_viewer.h"
#include "main_form_starter.h"
#include "screenshot.h"

#include <QCheckBox>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

const QString kSerial = QStringLiteral("12345678");
const QDateTime kFirst(QDate(2024, 3, 4), QTime(0, 0), Qt::UTC); // a Monday
const QDateTime kVoltageHigh(QDate(2024, 3, 13), QTime(12, 0), Qt::UTC);
const QDateTime kVoltageLow(QDate(2024, 3, 12), QTime(3, 0), Qt::UTC);
const QDateTime kPowerMissing(QDate(2024, 3, 12), QTime(6, 0), Qt::UTC);

// Two weeks of quarter hours of Vln_avg, I_avg, kW_avg(interval) and
// kWh(interval): 230 V but one high and one low, a daily ramp of power
// (10 kW at midnight up to 33.75 kW) with one value missing, and its energy.
bool fillArchive(QString *error)
{
    auto store = archive::ArchiveStore::open(archive::ArchiveStore::defaultPath(), error);
    std::vector<lpdata::Record> records;
    for (int i = 0; i < 14 * 96; ++i) {
        const QDateTime t = kFirst.addSecs(900LL * i);
        const double kw = 10 + (i % 96) / 4.0;
        const double volts = t == kVoltageHigh ? 241.5 : t == kVoltageLow ? 218.25 : 230;
        records.push_back({std::uint8_t(t.date().year() - 2000), std::uint8_t(t.date().month()),
                           std::uint8_t(t.date().day()), std::uint8_t(t.time().hour()),
                           std::uint8_t(t.time().minute()), 0,
                           {volts, 50, t == kPowerMissing ? std::nan("") : kw, kw / 4}});
    }
    const std::vector<int> codes{1, 2, 3, 12};
    return store && store->storeBlock(kSerial, 1, codes, records, error);
}

// Runs the action, then waits until the viewer drew what it asked for last.
template <class Action>
bool drawnAfter(lpviewer::LoadProfileViewer &viewer, Action action)
{
    QSignalSpy drawn(&viewer, &lpviewer::LoadProfileViewer::periodShown);
    action();
    return drawn.wait(10000);
}

QString text(QWidget *viewer, const QString &name, int row)
{
    return viewer->findChild<QLabel *>(QStringLiteral("%1(%2)").arg(name).arg(row))->text();
}

} // namespace

class TestLpViewer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void weekOfTwoChannels_data();
    void weekOfTwoChannels();
    void importNamesTheMalformedFileAndLine();
    void anotherArchiveChosen();
    void gapsRepeatsDurationAndComparison();

private:
    // The viewer opened by its button on the load-profile read page.
    lpviewer::LoadProfileViewer *openViewer(StartedMainForm &started);

    QTemporaryDir data_;
};

void TestLpViewer::initTestCase()
{
    QVERIFY(data_.isValid());
    // The program's default archive lies in the user's data folder.
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
    QString error;
    QVERIFY2(fillArchive(&error), qPrintable(error));
}

lpviewer::LoadProfileViewer *TestLpViewer::openViewer(StartedMainForm &started)
{
    auto *viewer = started.window->findChild<lpviewer::LoadProfileViewer *>(QStringLiteral("frmLPViewer"));
    if (!viewer || !drawnAfter(*viewer, [&] { started.control<QPushButton>(QStringLiteral("cmdLPViewer"))->click(); }))
        return nullptr;
    return viewer;
}

void TestLpViewer::weekOfTwoChannels_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("weekCaption");
    QTest::newRow("english") << QStringLiteral("English") << QStringLiteral("Week");
    QTest::newRow("chinese") << QStringLiteral("中文") << QStringLiteral("週");
}

void TestLpViewer::weekOfTwoChannels()
{
    QFETCH(QString, language);
    QFETCH(QString, weekCaption);
    StartedMainForm started({QStringLiteral("RS485(Modbus RTU)"), language});
    QVERIFY(started.loaded);
    lpviewer::LoadProfileViewer *viewer = openViewer(started);
    QVERIFY(viewer && viewer->isVisible());
    QCOMPARE(viewer->findChild<QComboBox *>(QStringLiteral("cmbLPViewerMeter"))->currentText(), kSerial);
    QCOMPARE(viewer->findChild<QComboBox *>(QStringLiteral("cmbLPViewerGroup"))->currentText(), QStringLiteral("1"));

    // Channel 1 is shown first; channel 3 joins it, then the week is picked.
    auto *channels = viewer->findChild<QListWidget *>(QStringLiteral("lstLPViewerChannels"));
    QCOMPARE(channels->count(), 4);
    QVERIFY(drawnAfter(*viewer, [&] { channels->item(2)->setCheckState(Qt::Checked); }));
    auto *week = viewer->findChild<QPushButton *>(QStringLiteral("cmdLPViewerWeek"));
    QCOMPARE(week->text(), weekCaption);
    QVERIFY(drawnAfter(*viewer, [&] { week->click(); }));

    // The week of the newest record: every quarter hour; the power's line
    // stops at its missing value.
    QCOMPARE(viewer->findChild<QLabel *>(QStringLiteral("txtLPViewerPeriod"))->text(),
             QStringLiteral("2024-03-11 \u2013 2024-03-17"));
    const lpviewer::LoadProfileChart &chart = viewer->chart();
    QCOMPARE(chart.lines().size(), 3u);
    QCOMPARE(chart.lines()[0]->count(), 672);
    QCOMPARE(chart.lines()[1]->count() + chart.lines()[2]->count(), 671);
    QCOMPARE(chart.lines()[1]->points().last().x(), double(kPowerMissing.addSecs(-900).toMSecsSinceEpoch()));
    const QStringList expected[] = {
        {"Vln_avg(point)", "218.2500 V", "2024-03-12 03:00", "241.5000 V", "2024-03-13 12:00", "229.9996 V", ""},
        {"kW_avg(interval)", "10.0000 kW", "2024-03-11 00:00", "33.7500 kW", "2024-03-11 23:45", "21.8838 kW", ""},
    };
    for (int row = 0; row < 2; ++row) {
        QStringList shown;
        for (const char *column : {"Name", "Min", "MinAt", "Max", "MaxAt", "Average", "Sum"})
            shown << text(viewer, QStringLiteral("txtLPViewerStat") + QLatin1String(column), row);
        QCOMPARE(shown, expected[row]);
    }
    // Resting on the line near 12:05 names the record of 12:00.
    emit chart.lines()[0]->hovered(QPointF(double(kVoltageHigh.addSecs(300).toMSecsSinceEpoch()), 240), true);
    QCOMPARE(viewer->findChild<QLabel *>(QStringLiteral("txtLPViewerHover"))->text(),
             QStringLiteral("2024-03-13 12:00  Vln_avg(point)  241.5000 V"));
    viewer->findChild<QLabel *>(QStringLiteral("txtLPViewerHover"))->clear();
    QCoreApplication::processEvents(); // the legend's layout
    // The channels take one row's height across the window; the chart the rest.
    QCOMPARE(channels->height(), channels->gridSize().height() + 2 * channels->frameWidth());
    QVERIFY(chart.width() > viewer->width() * 9 / 10);
    QVERIFY(testsupport::saveScreenshot(viewer, QStringLiteral("lp_viewer_week_%1").arg(QLatin1String(QTest::currentDataTag()))));

    // Interval energy adds up; the week before starts at the first record.
    QVERIFY(drawnAfter(*viewer, [&] { channels->item(3)->setCheckState(Qt::Checked); }));
    QCOMPARE(text(viewer, QStringLiteral("txtLPViewerStatSum"), 2), QStringLiteral("3675.0000 kWh"));
    QVERIFY(drawnAfter(*viewer, [&] { viewer->findChild<QPushButton *>(QStringLiteral("cmdLPViewerPrevious"))->click(); }));
    QCOMPARE(chart.lines()[1]->count(), 672);
    QVERIFY(!viewer->findChild<QPushButton *>(QStringLiteral("cmdLPViewerPrevious"))->isEnabled());
    QVERIFY(started.messages.shown.isEmpty());
}

void TestLpViewer::importNamesTheMalformedFileAndLine()
{
    const auto write = [this](const QString &name, const QByteArray &rows) {
        QFile file(data_.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("Date : 2024/3/20  10:00:00\r\nDate,Time,Vln_avg(point)\r\n" + rows);
        return file.fileName();
    };
    const QStringList files{write(QStringLiteral("87654321_20240320_Group2.csv"), "2024/3/20,0:15:0,231.0000\r\n"),
                            write(QStringLiteral("87654322_20240320_Group1.csv"),
                                  "2024/3/20,0:15:0,231.0000\r\n2024/3/20,0:30:0,abc\r\n")};
    StartedMainForm started;
    QVERIFY(started.loaded);
    lpviewer::LoadProfileViewer *viewer = openViewer(started);
    QVERIFY(viewer);
    viewer->chooseImportFiles = [files] { return files; };
    QSignalSpy ended(viewer, &lpviewer::LoadProfileViewer::importEnded);
    viewer->findChild<QPushButton *>(QStringLiteral("cmdLPViewerImport"))->click();
    QVERIFY(ended.wait(10000));

    QCOMPARE(started.messages.shown.size(), 1);
    const QString message = started.messages.shown[0].text;
    QVERIFY2(message.contains(QLatin1String("87654322_20240320_Group1.csv, line 4")), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("87654321")), qPrintable(message));
    // The good file's meter, named by its file, is listed.
    auto *meters = viewer->findChild<QComboBox *>(QStringLiteral("cmbLPViewerMeter"));
    QTRY_COMPARE(meters->count(), 2);
    QCOMPARE(meters->itemText(1), QStringLiteral("87654321"));
}

// The archive chosen in the viewer: a password in the address is refused
// under the field and nothing saved; another file is saved, shown by the
// viewer, and taken by the window's downloads and the command-line tool.
void TestLpViewer::anotherArchiveChosen()
{
    const QString other = data_.filePath(QStringLiteral("other/fleet.sqlite"));
    {
        QString error;
        auto store = archive::ArchiveStore::open(other, &error);
        QVERIFY2(store, qPrintable(error));
        QVERIFY(store->storeBlock(QStringLiteral("OTHER001"), 2, std::vector<int>{1},
                                  std::vector<lpdata::Record>{{24, 3, 1, 0, 15, 0, {230.0}}}, &error));
    }
    StartedMainForm started;
    QVERIFY(started.loaded);
    lpviewer::LoadProfileViewer *viewer = openViewer(started);
    QVERIFY(viewer);
    viewer->findChild<QPushButton *>(QStringLiteral("cmdLPViewerArchive"))->click();
    auto *dialog = viewer->findChild<lpviewer::ArchiveSettingDialog *>(QStringLiteral("frmArchiveSetting"));
    QVERIFY(dialog && dialog->isVisible());
    auto *location = dialog->findChild<QLineEdit *>(QStringLiteral("txtArchiveLocation"));
    auto *error = dialog->findChild<QLabel *>(QStringLiteral("txtArchiveSettingError"));
    auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("cmdArchiveSettingOk"));

    location->setText(QStringLiteral("postgresql://meter:secret@db.example/fleet"));
    ok->click();
    QVERIFY(dialog->isVisible() && error->isVisible());
    QVERIFY2(error->text().contains(QLatin1String("PGPASSWORD")), qPrintable(error->text()));
    QCOMPARE(archive::savedArchiveChoice(), QString());
    QVERIFY(testsupport::saveScreenshot(dialog, QStringLiteral("lp_archive_setting_refused")));

    location->setText(other);
    QVERIFY(drawnAfter(*viewer, [&] { ok->click(); }));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(archive::savedArchiveChoice(), other);
    QCOMPARE(viewer->findChild<QComboBox *>(QStringLiteral("cmbLPViewerMeter"))->currentText(), QStringLiteral("OTHER001"));
    QCOMPARE(started.window->archiveLink().archivePath(), other);
    QVERIFY(started.messages.shown.isEmpty());
    // Empty goes back to the user's archive file.
    QVERIFY(archive::saveArchiveChoice(QString(), nullptr));
    QCOMPARE(archive::chosenArchive(), archive::ArchiveStore::defaultPath());
}

// Two days of kW_avg(interval) of another meter: the first whole, the
// second with 6 intervals missing from 10:00 and the clock set back an hour
// at 15:00 (4 stamps recorded twice, the second time at a lower load).
void TestLpViewer::gapsRepeatsDurationAndComparison()
{
    const QDateTime start(QDate(2024, 3, 20), QTime(0, 0), Qt::UTC);
    QList<int> quarters;
    for (int i = 0; i < 96; ++i)
        quarters << i;
    for (int i = 96; i < 192; ++i)
        if (i < 136 || i > 141)
            quarters << i;
    const qsizetype setBack = quarters.indexOf(155) + 1;
    for (const int again : {155, 154, 153, 152})
        quarters.insert(setBack, again);
    std::vector<lpdata::Record> records;
    for (qsizetype i = 0; i < quarters.size(); ++i) {
        const QDateTime t = start.addSecs(900LL * quarters[i]);
        const bool again = i >= setBack && i < setBack + 4;
        const double daily = 20 + 12 * std::sin(quarters[i] % 96 * 2 * M_PI / 96);
        const double kw = quarters[i] < 96 ? 0.8 * daily : again ? daily - 6 : daily;
        records.push_back({std::uint8_t(t.date().year() - 2000), std::uint8_t(t.date().month()),
                           std::uint8_t(t.date().day()), std::uint8_t(t.time().hour()), std::uint8_t(t.time().minute()),
                           0, {kw}});
    }
    {
        QString error;
        auto store = archive::ArchiveStore::open(archive::ArchiveStore::defaultPath(), &error);
        archive::RecordBlock block;
        block.meterSerial = QStringLiteral("GAPMETER");
        block.groupNumber = 1;
        const std::vector<int> codes{3};
        block.channelCodes = codes;
        block.intervalSeconds = 900;
        block.records = records;
        block.firstRecord = 1;
        QVERIFY2(store && store->storeBlock(block, &error), qPrintable(error));
    }
    StartedMainForm started;
    QVERIFY(started.loaded);
    lpviewer::LoadProfileViewer *viewer = openViewer(started);
    QVERIFY(viewer);
    // A day, then the meter: the day of its newest record.
    QVERIFY(drawnAfter(*viewer, [&] { viewer->findChild<QPushButton *>(QStringLiteral("cmdLPViewerDay"))->click(); }));
    auto *meters = viewer->findChild<QComboBox *>(QStringLiteral("cmbLPViewerMeter"));
    QVERIFY(drawnAfter(*viewer, [&] { meters->setCurrentText(QStringLiteral("GAPMETER")); }));
    QCOMPARE(viewer->findChild<QLabel *>(QStringLiteral("txtLPViewerPeriod"))->text(), QStringLiteral("2024-03-21"));

    // The gap breaks the line; the repeated stamps are marked and listed.
    QCOMPARE(viewer->findChild<QLabel *>(QStringLiteral("txtLPViewerCoverage"))->text(),
             QStringLiteral("90 of 96 intervals, 6 missing, 4 repeated stamps"));
    const lpviewer::LoadProfileChart &chart = viewer->chart();
    QCOMPARE(chart.lines().size(), 2u);
    QCOMPARE(chart.lines()[0]->count() + chart.lines()[1]->count(), 90);
    QCOMPARE(chart.repeatMarks().size(), 1u);
    QCOMPARE(chart.repeatMarks()[0]->count(), 4);
    QStringList listed;
    auto *irregular = viewer->findChild<QListWidget *>(QStringLiteral("lstLPViewerIrregular"));
    for (int i = 0; i < irregular->count(); ++i)
        listed << irregular->item(i)->text();
    QCOMPARE(listed, (QStringList{"2024-03-21 11:30:00  6 intervals missing before",
                                  "2024-03-21 14:00:00  repeated stamp",
                                  "2024-03-21 14:00:00  stamped before the record ahead of it",
                                  "2024-03-21 14:15:00  repeated stamp", "2024-03-21 14:30:00  repeated stamp",
                                  "2024-03-21 14:45:00  repeated stamp"}));
    // The maximum demand with its time, and the load factor beside it.
    QCOMPARE(text(viewer, QStringLiteral("txtLPViewerStatMax"), 0), QStringLiteral("32.0000 kW"));
    QCOMPARE(text(viewer, QStringLiteral("txtLPViewerStatMaxAt"), 0), QStringLiteral("2024-03-21 06:00"));
    QVERIFY(text(viewer, QStringLiteral("txtLPViewerStatLoadFactor"), 0).endsWith(QLatin1String(" %")));
    QTest::qWait(100); // the chart's and the grid's layout, the axes it dropped gone
    QVERIFY(testsupport::saveScreenshot(viewer, QStringLiteral("lp_viewer_gap_and_repeats")));
    // The last time mark stands on the plot's right edge; its label shows whole.
    const QList<QGraphicsItem *> items = chart.scene()->items();
    QVERIFY(std::any_of(items.begin(), items.end(), [&](const QGraphicsItem *item) {
        auto *label = dynamic_cast<const QGraphicsTextItem *>(item);
        return label && label->toPlainText() == QLatin1String("03-22")
               && chart.mapFromScene(label->sceneBoundingRect()).boundingRect().right() < chart.viewport()->width();
    }));

    // What the chart shows, written out.
    const QString csv = data_.filePath(QStringLiteral("shown.csv"));
    const QString svg = data_.filePath(QStringLiteral("shown.svg"));
    viewer->chooseSeriesPath = [csv] { return csv; };
    viewer->chooseSvgPath = [svg] { return svg; };
    viewer->findChild<QPushButton *>(QStringLiteral("cmdLPViewerExportSeries"))->click();
    viewer->findChild<QPushButton *>(QStringLiteral("cmdLPViewerExportSvg"))->click();
    QFile shown(csv);
    QVERIFY(shown.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = shown.readAll().split('\n');
    QCOMPARE(lines.size(), 2 + 94 + 1);
    QCOMPARE(lines[1], QByteArray("Date,Time,kW_avg(interval),Flags\r"));
    QVERIFY(lines.contains("2024/3/21,14:0:0,8.0000,repeated out-of-order\r"));
    QCOMPARE(std::count_if(lines.begin(), lines.end(), [](const QByteArray &l) { return l.endsWith(",repeated\r"); }), 3);
    QCOMPARE(std::count_if(lines.begin(), lines.end(), [](const QByteArray &l) { return l.endsWith(",gap=6\r"); }), 1);
    QFile picture(svg);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QVERIFY(picture.readAll().contains("<svg"));

    // The load-duration curve ends where the coverage does: the 4 repeated
    // stamps share their intervals, the 6 missing ones leave it short.
    auto *duration = viewer->findChild<QCheckBox *>(QStringLiteral("chkLPViewerDuration"));
    QVERIFY(drawnAfter(*viewer, [&] { duration->setChecked(true); }));
    QCOMPARE(chart.lines().size(), 1u);
    const QList<QPointF> curve = chart.lines()[0]->points();
    QCOMPARE(curve.first(), QPointF(0, 32));
    QCOMPARE(curve.last().x(), 90 * 100.0 / 96);
    QTest::qWait(100); // the chart's and the grid's layout, the axes it dropped gone
    QVERIFY(testsupport::saveScreenshot(viewer, QStringLiteral("lp_viewer_load_duration")));
    duration->setChecked(false);

    // The day before, lighter, over the same hours.
    QVERIFY(drawnAfter(*viewer, [&] { viewer->findChild<QCheckBox *>(QStringLiteral("chkLPViewerCompare"))->setChecked(true); }));
    QCOMPARE(chart.comparisonLines().size(), 1u);
    QCOMPARE(chart.comparisonLines()[0]->count(), 96);
    QCOMPARE(chart.comparisonLines()[0]->at(0).x(), double(start.addDays(1).toMSecsSinceEpoch()));
    QTest::qWait(100); // the chart's and the grid's layout, the axes it dropped gone
    QVERIFY(testsupport::saveScreenshot(viewer, QStringLiteral("lp_viewer_comparison")));
    QVERIFY(started.messages.shown.isEmpty());

    // The day and its curve in the other languages.
    viewer->findChild<QCheckBox *>(QStringLiteral("chkLPViewerCompare"))->setChecked(false);
    for (const auto &[language, name] :
         {std::pair{i18n::Language::Chinese, "_chinese"}, {i18n::Language::Japanese, "_japanese"}}) {
        started.window->language().applyLanguage(language);
        for (const char *picture : {"lp_viewer_gap_and_repeats", "lp_viewer_load_duration"}) {
            QVERIFY(drawnAfter(*viewer, [&] { viewer->findChild<QPushButton *>(QStringLiteral("cmdLPViewerDay"))->click(); }));
            QTest::qWait(100);
            QVERIFY(testsupport::saveScreenshot(viewer, QLatin1String(picture) + QLatin1String(name)));
            duration->setChecked(true); // the curve from the next read on
        }
        duration->setChecked(false);
    }

    // However narrow the list, each entry shows whole: wrapped, and in its tool tip.
    irregular->setFixedWidth(200);
    for (int i = 0; i < irregular->count(); ++i)
        QVERIFY(irregular->visualItemRect(irregular->item(i)).right() < irregular->viewport()->width()
                && irregular->item(i)->toolTip() == irregular->item(i)->text());
    QVERIFY(testsupport::saveScreenshot(irregular, QStringLiteral("lp_viewer_irregular_narrow")));
}

QTEST_MAIN(TestLpViewer)
#include "test_lp_viewer.moc"
