// The load-profile viewer opened from the program's window on an archive
// filled in a temporary folder: a week of two channels, their lines and
// statistics, the hover text, stepping back a week, and CSV files imported
// with a malformed one named with its line in one message. Pictures of the
// week in English and Traditional Chinese.
#include "app/archive_link.h"
#include "archive/archive_setting.h"
#include "archive/archive_store.h"
#include "lpviewer/archive_setting_dialog.h"
#include "lpviewer/load_profile_chart.h"
#include "lpviewer/load_profile_viewer.h"
#include "main_form_starter.h"
#include "screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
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
    std::vector<loadprofile::Record> records;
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
bool drawnAfter(LoadProfileViewer &viewer, Action action)
{
    QSignalSpy drawn(&viewer, &LoadProfileViewer::periodShown);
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

private:
    // The viewer opened by its button on the load-profile read page.
    LoadProfileViewer *openViewer(StartedMainForm &started);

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

LoadProfileViewer *TestLpViewer::openViewer(StartedMainForm &started)
{
    auto *viewer = started.window->findChild<LoadProfileViewer *>(QStringLiteral("frmLPViewer"));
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
    LoadProfileViewer *viewer = openViewer(started);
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

    // The week of the newest record: every quarter hour, less the missing value.
    QCOMPARE(viewer->findChild<QLabel *>(QStringLiteral("txtLPViewerPeriod"))->text(),
             QStringLiteral("2024-03-11 \u2013 2024-03-17"));
    const LoadProfileChart &chart = viewer->chart();
    QCOMPARE(chart.lines().size(), 2u);
    QCOMPARE(chart.lines()[0]->count(), 672);
    QCOMPARE(chart.lines()[1]->count(), 671);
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
    LoadProfileViewer *viewer = openViewer(started);
    QVERIFY(viewer);
    viewer->chooseImportFiles = [files] { return files; };
    QSignalSpy ended(viewer, &LoadProfileViewer::importEnded);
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
                                  std::vector<loadprofile::Record>{{24, 3, 1, 0, 15, 0, {230.0}}}, &error));
    }
    StartedMainForm started;
    QVERIFY(started.loaded);
    LoadProfileViewer *viewer = openViewer(started);
    QVERIFY(viewer);
    viewer->findChild<QPushButton *>(QStringLiteral("cmdLPViewerArchive"))->click();
    auto *dialog = viewer->findChild<ArchiveSettingDialog *>(QStringLiteral("frmArchiveSetting"));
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

QTEST_MAIN(TestLpViewer)
#include "test_lp_viewer.moc"
