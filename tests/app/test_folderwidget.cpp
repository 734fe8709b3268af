/*
 * Drives FolderWidget, a WAV-file browser held in a host widget with a QCustomPlot chart, a Play
 * action and replaceable dialog hooks. The tests cover navigation, the detail labels, how a load
 * draws the waveform and places the playback cursor, error reporting and refresh after stop. The
 * fixture stores its temporary folder as the default path before any widget is made, because the
 * widget opens at the stored folder. make() then wires the action, chart and error-box hook and
 * looks up the model, list and Back button. The folder model reads on its own thread, so entries
 * are read only after waiting for it. Tests that need sound first check for a default output
 * device.
 */
#include "app/controlwidget.h"
#include "app/folderlistview.h"
#include "app/folderwidget.h"
#include "audio/wavreader.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/wavbuilder.h"

#include <QAction>
#include <QApplication>
#include <QAudioDeviceInfo>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QMessageBox>
#include <QPointF>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <tests/support/audioserver.h>

#include <functional>

namespace {

// Writes the default-folder key and syncs it, so a widget built afterwards reads it; an invalid
// QVariant removes the key instead, which is how the no-stored-folder case is set up.
void storeDefaultPath(const QVariant &path)
{
    SettingsManager store;
    if (path.isValid())
        store.settings()->setValue(SettingsKeys::ViewDefaultPath, path);
    else
        store.settings()->remove(SettingsKeys::ViewDefaultPath);
    store.sync();
}

QString storedDefaultPath()
{
    SettingsManager store;
    return store.settings()->value(SettingsKeys::ViewDefaultPath, "<none>").toString();
}

QImage iconImage(const QIcon &icon)
{
    // Icons are compared by their pixels: both sides are rendered at 16x16 and converted to one
    // format, so image equality does not fail on format alone.
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A bound on real playback, not an expectation: the server, the back end
// and the output's first periods may each wait for a busy core, and a file
// of half a second starts, plays and ends well within it.
constexpr int kPlaybackWithinMs = 30000;

bool haveAudioOutput()
{
    return !QAudioDeviceInfo::defaultOutputDevice().isNull();
}

QVector<qint16> ramp(int count, int from, int to)
{
    QVector<qint16> s(count);
    // Sample i is from + (to-from)*i/(count-1), taken in 64 bits; qMax keeps a count of 1 from
    // dividing by zero. Example: ramp(3, 0, 10) gives 0, 5, 10.
    for (int i = 0; i < count; ++i)
        s[i] = qint16(from + qint64(to - from) * i / qMax(1, count - 1));
    return s;
}

// One browser in a host widget, as the main window holds it, with its own
// folder of files, a waveform chart and a Play action.
class FolderWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // root uses forward slashes so paths joined with "/" match those the model reports.
        ASSERT_TRUE(dir.isValid());
        root = QDir::fromNativeSeparators(dir.path());
        // Stored before any widget exists, so each FolderWidget opens at this test's new folder
        // and not at a path left by an earlier test or run.
        storeDefaultPath(root);
    }

    void make()
    {
        // Parented to host, so the player and model it creates land on host, as FormAndDefaults
        // expects.
        browser = new FolderWidget(&host);
        browser->setPlayAction(&playAction);
        plot.resize(400, 40);
        browser->setWavChart(&plot);
        // Error boxes are recorded instead of shown, so a failed load never blocks on a modal
        // dialog.
        browser->setErrorBox([this](QWidget *, const QString &title, const QString &text) {
            boxes.append({title, text});
        });
        // The model is searched on host, not on the browser, because it is parented there.
        model = host.findChild<QFileSystemModel *>();
        list = browser->findChild<FolderListView *>("folderListView");
        back = browser->findChild<QToolButton *>("goLeftButton");
        ASSERT_TRUE(model && list && back);
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = root + "/" + name;
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value; the caller still gets the path.
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    // Entries of `folder` once the model has read it.
    QStringList listed(const QString &folder)
    {
        const QModelIndex parent = model->index(folder);
        // While the folder has no rows or can fetch more, waits up to 50 times 100 ms for rows to
        // appear; an empty folder therefore waits the full five seconds and yields no names.
        if (model->rowCount(parent) == 0 || model->canFetchMore(parent)) {
            QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
            for (int i = 0; i < 50 && model->rowCount(parent) == 0; ++i)
                loaded.wait(100);
        }
        QStringList names;
        for (int r = 0; r < model->rowCount(parent); ++r)
            names << model->index(r, 0, parent).data().toString();
        // Sorted so the model's own order does not matter; QString sorting puts "B.WAV" before
        // "a.wav", as the navigation test expects.
        names.sort();
        return names;
    }

    QModelIndex entry(const QString &folder, const QString &name)
    {
        // Called only for its waiting, so the index below names a row the model already holds.
        listed(folder);
        return model->index(folder + "/" + name);
    }

    QString label(const char *name) const
    {
        const QLabel *l = browser->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<missing>");
    }

    // Graph 0 is the cursor, a two-point vertical line, and graph 1 the waveform, as the loading
    // tests show.
    QCPGraph *cursor() const { return plot.graph(0); }
    QCPGraph *wave() const { return plot.graph(1); }

    // Declared first, so the temporary folder is destroyed after every other member.
    QTemporaryDir dir;
    QString root;
    QWidget host;
    QCustomPlot plot;
    QAction playAction{"Play", nullptr};
    FolderWidget *browser = nullptr;
    QFileSystemModel *model = nullptr;
    FolderListView *list = nullptr;
    QToolButton *back = nullptr;
    // Title and text of each error box in order, filled by the hook set in make().
    QVector<QPair<QString, QString>> boxes;

};

TEST_F(FolderWidgetTest, FormAndDefaults)
{
    make();
    EXPECT_EQ(browser->objectName(), "FolderWidget");
    EXPECT_EQ(browser->windowTitle(), "Form");
    EXPECT_EQ(browser->controlWidget(), browser->findChild<ControlWidget *>("controlWidget"));
    EXPECT_EQ(browser->controlWidget()->pitchLevel()->minimum(), -90);
    // The detail panel starts disabled and stays so until an entry is selected.
    EXPECT_FALSE(browser->findChild<QWidget *>("detailWidget")->isEnabled());
    const QWidget *details = browser->findChild<QWidget *>("detailWidget");
    EXPECT_EQ(details->findChild<QLabel *>("label_2")->text(), "Date modified:");
    EXPECT_EQ(details->findChild<QLabel *>("label_3")->text(), "Size:");
    EXPECT_EQ(details->findChild<QLabel *>("label_4")->text(), "Date created:");
    for (const char *name : {"nameItem", "labelFormat", "labelSize", "labelDateCreated", "labelDateModified"}) {
        SCOPED_TRACE(name);
        const QLabel *l = browser->findChild<QLabel *>(name);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->text(), "");
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << "file names are shown as they are";
    }
    // The player and the model belong to the host, as in the main window.
    EXPECT_EQ(browser->wavReader()->parent(), &host);
    EXPECT_EQ(model->parent(), &host);
    // Only .wav in either case is listed; with nameFilterDisables false, other files are hidden
    // rather than greyed.
    EXPECT_EQ(model->nameFilters(), (QStringList{"*.wav", "*.WAV"}));
    EXPECT_FALSE(model->nameFilterDisables());
    EXPECT_EQ(list->model(), model);
    EXPECT_EQ(plot.graphCount(), 2);
    // The cursor sits on its own buffered layer, apart from the waveform's, so it can be redrawn
    // without redrawing the waveform.
    EXPECT_EQ(cursor()->layer()->mode(), QCPLayer::lmBuffered);
    EXPECT_NE(cursor()->layer(), wave()->layer());
    EXPECT_EQ(plot.axisRect()->autoMargins(), QCP::msNone);
    EXPECT_FALSE(plot.xAxis->ticks());
    EXPECT_FALSE(plot.yAxis->grid()->visible());
}

TEST_F(FolderWidgetTest, StoredFolderIsRestoredOrFallsBack)
{
    struct Case {
        const char *name;
        QVariant stored;
        QString expected;
    };
    ASSERT_TRUE(QDir(root).mkpath("kept"));
    // A stored path that is missing or names a file falls back to the process's working folder, as
    // does a missing key.
    const Case cases[] = {
        {"stored folder", root + "/kept", root + "/kept"},
        {"folder gone", root + "/gone/long/ago", QDir::currentPath()},
        {"a file, not a folder", file("x.wav", monoWav({1, 2}, 8000)), QDir::currentPath()},
        {"no stored folder", QVariant(), QDir::currentPath()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeDefaultPath(c.stored);
        QWidget host2;
        FolderWidget w(&host2);
        EXPECT_EQ(w.currentPath(), c.expected);
        auto *view = w.findChild<FolderListView *>("folderListView");
        auto *m = host2.findChild<QFileSystemModel *>();
        EXPECT_EQ(m->filePath(view->rootIndex()), c.expected);
        EXPECT_TRUE(w.findChild<QToolButton *>("goLeftButton")->isEnabled());
    }
}

TEST_F(FolderWidgetTest, SaveDefaultPathWritesTheFolderShown)
{
    ASSERT_TRUE(QDir(root).mkpath("sub"));
    make();
    // The hook stands in for the dialog: it checks the caption and that the dialog starts at the
    // folder shown, then answers with sub.
    browser->setFolderDialog([&](QWidget *, const QString &caption, const QString &start) {
        EXPECT_EQ(caption, "Open Directory");
        EXPECT_EQ(start, root);
        return root + "/sub";
    });
    browser->openFolder();
    // Stores the folder shown now, sub, not the one read at construction.
    browser->saveDefaultPath();
    EXPECT_EQ(storedDefaultPath(), root + "/sub");
}

TEST_F(FolderWidgetTest, NavigatingFoldersAndBack)
{
    ASSERT_TRUE(QDir(root).mkpath("speech/vowels"));
    file("speech/a.wav", monoWav({1}, 8000));
    file("speech/B.WAV", monoWav({1}, 8000));
    file("speech/notes.txt", "not listed");
    file("speech/c.mp3", "not listed");
    make();
    QSignalSpy status(browser, &FolderWidget::showStatusMesasge);
    // The root holds only speech; its files lie one level down.
    EXPECT_EQ(listed(root), QStringList{"speech"});

    // Double click on a folder enters it.
    emit list->doubleClicked(entry(root, "speech"));
    EXPECT_EQ(browser->currentPath(), root + "/speech");
    // Entering a folder reports its path once on the status signal.
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.last().at(0).toString(), root + "/speech");
    EXPECT_EQ(model->filePath(list->rootIndex()), root + "/speech");
    EXPECT_EQ(listed(root + "/speech"), (QStringList{"B.WAV", "a.wav", "vowels"}));
    EXPECT_TRUE(back->isEnabled());

    // Selecting enables the details; Back disables them again.
    emit list->clicked(entry(root + "/speech", "vowels"));
    EXPECT_TRUE(browser->findChild<QWidget *>("detailWidget")->isEnabled());
    // Back returns to the parent and disables the details.
    back->click();
    EXPECT_EQ(browser->currentPath(), root);
    EXPECT_EQ(status.last().at(0).toString(), root);
    EXPECT_EQ(model->filePath(list->rootIndex()), root);
    EXPECT_FALSE(browser->findChild<QWidget *>("detailWidget")->isEnabled());
    EXPECT_EQ(label("nameItem"), "vowels") << "the details keep the last entry";

    // Down to the top level: Back is decided on the path before the cut.
    browser->setFolderDialog([](QWidget *, const QString &, const QString &) { return QString("/usr"); });
    browser->openFolder();
    EXPECT_EQ(browser->currentPath(), "/usr");
    // From /usr, Back cuts to "", the top level, and stays enabled because it was judged on
    // "/usr"; a second Back leaves "" unchanged and only then turns Back off.
    back->click();
    EXPECT_EQ(browser->currentPath(), "");
    EXPECT_TRUE(back->isEnabled());
    back->click();
    EXPECT_EQ(browser->currentPath(), "");
    EXPECT_FALSE(back->isEnabled());

    // A cancelled dialog changes nothing.
    browser->setFolderDialog([](QWidget *, const QString &, const QString &) { return QString(); });
    // The hook returns an empty string, as a cancelled dialog does; status is cleared so the count
    // shows nothing was emitted.
    status.clear();
    browser->openFolder();
    EXPECT_EQ(browser->currentPath(), "");
    EXPECT_EQ(status.count(), 0);
}

TEST_F(FolderWidgetTest, RealFolderDialogCancelled)
{
    make();
    QString caption;
    // The handler gets the real dialog, records its title and rejects it; seen() below confirms it
    // ran.
    WhenActive<QFileDialog> cancel([&](QFileDialog *d) {
        caption = d->windowTitle();
        d->reject();
    });
    browser->openFolder();
    EXPECT_TRUE(cancel.seen());
    EXPECT_EQ(caption, "Open Directory");
    // Cancelling the real dialog leaves the widget at the stored folder.
    EXPECT_EQ(browser->currentPath(), root);
}

TEST(FolderWidgetCreationTime, BirthTimeOrElseTheMetadataChangeTime)
{
    const QDateTime birth(QDate(2021, 3, 4), QTime(5, 6));
    const QDateTime change(QDate(2024, 11, 12), QTime(13, 14));
    // creationTime prefers the birth time, falls back to the metadata-change time, and gives an
    // invalid time when neither is valid.
    EXPECT_EQ(creationTime(birth, change), birth);
    EXPECT_EQ(creationTime(QDateTime(), change), change);
    EXPECT_FALSE(creationTime(QDateTime(), QDateTime()).isValid());
}

// A file system without birth times (told through the seam, since the one
// under the test may keep them): "Date created" shows the metadata-change
// time, never an empty label.
TEST_F(FolderWidgetTest, DateCreatedWithoutABirthTime)
{
    file("a.wav", monoWav(QVector<qint16>(10, 0), 8000));
    make();
    const QString path = root + "/a.wav";
    const QString changed = QFileInfo(path).metadataChangeTime().toString("dd/MM/yyyy");
    // A dd/MM/yyyy date is exactly ten characters; an invalid time would format as an empty
    // string, so this guards the comparisons below.
    ASSERT_EQ(changed.size(), 10);

    QStringList asked;
    // The seam records each file it is asked about and reports no birth time, forcing the
    // fallback.
    browser->setBirthTime([&asked](const QFileInfo &f) {
        asked << f.filePath();
        return QDateTime();
    });
    emit list->clicked(entry(root, "a.wav"));
    // One click asks once, for the clicked file only.
    EXPECT_EQ(asked, QStringList{path});
    EXPECT_EQ(label("labelDateCreated"), changed);

    // A supplied birth time wins over the change time and is shown in the same dd/MM/yyyy form.
    browser->setBirthTime([](const QFileInfo &) { return QDateTime(QDate(1999, 12, 31), QTime(23, 0)); });
    emit list->clicked(entry(root, "a.wav"));
    EXPECT_EQ(label("labelDateCreated"), "31/12/1999");
}

TEST_F(FolderWidgetTest, DetailLabels)
{
    ASSERT_TRUE(QDir(root).mkpath("folder"));
    const QByteArray bytes = monoWav(QVector<qint16>(500, 3), 8000); // 44 + 1000 bytes
    file("a.b.wav", bytes);
    file("<b>bold.wav", bytes);
    make();
    const QString today = QDate::currentDate().toString("dd/MM/yyyy");

    emit list->clicked(entry(root, "a.b.wav"));
    // The name is cut at the first dot: "a.b.wav" shows "a" as name and "b.wav" as format.
    EXPECT_EQ(label("nameItem"), "a");
    EXPECT_EQ(label("labelFormat"), "b.wav");
    // Size counts the whole file: 500 samples of 2 bytes plus the 44-byte header make 1044.
    EXPECT_EQ(label("labelSize"), "1044 B");
    EXPECT_EQ(label("labelDateModified"), today);
    // Made now: the birth time, or the metadata-change time where the file
    // system keeps no birth time, is today on any file system.
    EXPECT_EQ(label("labelDateCreated"), today);

    // Hovering updates the details as a click does; "<b>bold" shows literally because the label is
    // plain text.
    emit list->entered(entry(root, "<b>bold.wav"));
    EXPECT_EQ(label("nameItem"), "<b>bold");
    EXPECT_EQ(browser->findChild<QLabel *>("nameItem")->textFormat(), Qt::PlainText);

    // A folder: one blank as format; Play goes off only while a loaded file is not playing.
    QSignalSpy play(browser, &FolderWidget::enablePlayButton);
    emit list->clicked(entry(root, "folder"));
    EXPECT_EQ(label("labelFormat"), " ");
    EXPECT_EQ(play.count(), 0) << "nothing loaded yet";
    // loadFile returns 1 on success; the spy is cleared so only the folder click's signal is
    // counted.
    ASSERT_EQ(browser->loadFile(root + "/a.b.wav"), 1);
    play.clear();
    emit list->clicked(entry(root, "folder"));
    ASSERT_EQ(play.count(), 1);
    EXPECT_FALSE(play.last().at(0).toBool());
}

TEST_F(FolderWidgetTest, LoadingDrawsTheWholeFile)
{
    struct Case {
        const char *name;
        QVector<qint16> samples;
        int rate;
        int points;
        double keyUpper, valueLower, valueUpper;
    };
    // The x range ends at the last sample's time, (n-1)/rate: 19999/8000 = 2.499875 s for tone. On
    // the 400-pixel chart, tone and quiet give 800 points, silence 400 and short one per sample.
    // Silence gets a y range of -1 to 1, and an empty file gets x 0 to 1 and the full 16-bit
    // range.
    const Case cases[] = {
        // A ramp rises within every column: its first and last sample.
        {"tone", ramp(20000, -30000, 30000), 8000, 800, 2.499875, -30000, 30000},
        {"quiet", ramp(4000, -1200, 900), 8000, 800, 0.499875, -1200, 900},
        // Fewer samples than pixels: one point each.
        {"short", ramp(200, 5, 204), 8000, 200, 0.024875, 5, 204},
        {"silence", QVector<qint16>(1000, 0), 16000, 400, 0.0624375, -1, 1},
        {"empty", {}, 8000, 0, 1.0, -32768, 32767},
    };
    // One widget loads every case in turn, so each load must fully replace the previous picture.
    make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString(c.name) + ".wav", monoWav(c.samples, quint32(c.rate)));
        QSignalSpy status(browser, &FolderWidget::showStatusMesasge);
        QSignalSpy play(browser, &FolderWidget::enablePlayButton);
        QSignalSpy position(browser->wavReader(), &WavReader::processedUSecs);
        // The icon is cleared so the check below sees this load set the play icon.
        playAction.setIcon(QIcon());
        ASSERT_EQ(browser->loadFile(path), 1);
        EXPECT_TRUE(boxes.isEmpty());
        ASSERT_EQ(status.count(), 1);
        EXPECT_EQ(status.last().at(0).toString(), QString("File %1 loaded").arg(c.name));
        ASSERT_EQ(play.count(), 1);
        EXPECT_TRUE(play.last().at(0).toBool());
        ASSERT_EQ(position.count(), 1);
        // A load reports position 0 once, which puts the cursor at the start.
        EXPECT_EQ(position.last().at(0).toLongLong(), 0);
        EXPECT_EQ(browser->wavReader()->fileName(), path);
        EXPECT_EQ(browser->loadedFile(), path);
        EXPECT_EQ(iconImage(playAction.icon()), iconImage(QIcon(":/resources/icons/play.png")));

        EXPECT_EQ(wave()->dataCount(), c.points);
        EXPECT_DOUBLE_EQ(plot.xAxis->range().lower, 0.0);
        EXPECT_DOUBLE_EQ(plot.xAxis->range().upper, c.keyUpper);
        EXPECT_DOUBLE_EQ(plot.yAxis->range().lower, c.valueLower);
        EXPECT_DOUBLE_EQ(plot.yAxis->range().upper, c.valueUpper);
        // First and last points are checked only where the range is wider than 2, which leaves out
        // silence, whose -1..1 range is not its samples, and the empty file.
        if (c.points > 0 && c.valueUpper - c.valueLower > 2) {
            EXPECT_DOUBLE_EQ(wave()->data()->at(0)->key, 0.0);
            EXPECT_DOUBLE_EQ(wave()->data()->at(0)->value, c.samples.first());
            EXPECT_DOUBLE_EQ((wave()->data()->constEnd() - 1)->key, c.keyUpper);
            EXPECT_DOUBLE_EQ((wave()->data()->constEnd() - 1)->value, c.samples.last());
        }
        // The cursor is two points at the position's time, spanning -32768 to 32768, a vertical
        // line across the chart.
        ASSERT_EQ(cursor()->dataCount(), 2);
        EXPECT_EQ(cursor()->data()->at(0)->key, 0.0);
        EXPECT_EQ(cursor()->data()->at(1)->key, 0.0);
        EXPECT_EQ(cursor()->data()->at(0)->value, -32768.0);
        EXPECT_EQ(cursor()->data()->at(1)->value, 32768.0);
    }

    // The cursor follows the position; the waveform and its range stay.
    const QString tone = root + "/tone.wav";
    ASSERT_EQ(browser->loadFile(tone), 1);
    // The position is in microseconds: 1250000 puts the cursor at 1.25 s.
    browser->positionChanged(1250000);
    EXPECT_EQ(cursor()->data()->at(0)->key, 1.25);
    EXPECT_EQ(cursor()->data()->at(1)->key, 1.25);
    EXPECT_DOUBLE_EQ(plot.xAxis->range().upper, 2.499875);
    EXPECT_EQ(wave()->dataCount(), 800);
}

TEST_F(FolderWidgetTest, WiderChartGetsFinerColumns)
{
    const QString path = file("tone.wav", monoWav(ramp(20000, -30000, 30000), 8000));
    make();
    plot.show();
    ASSERT_EQ(browser->loadFile(path), 1);
    EXPECT_EQ(wave()->dataCount(), 800);
    // At 600 pixels the same file gets 1200 points; the test waits up to 30 s for the redraw, and
    // the time range stays.
    plot.resize(600, 40);
    EXPECT_TRUE(testsupport::waitFor([&] { return wave()->dataCount() == 1200; }, 30000))
        << wave()->dataCount() << " points";
    EXPECT_DOUBLE_EQ(plot.xAxis->range().upper, 2.499875);
}

TEST_F(FolderWidgetTest, DoubleClickOnAFileLoadsIt)
{
    file("hello.wav", monoWav(ramp(800, 0, 799), 8000));
    make();
    QSignalSpy status(browser, &FolderWidget::showStatusMesasge);
    // A double-clicked file is loaded rather than entered; ASSERT_GE allows other status messages
    // before the load message.
    emit list->doubleClicked(entry(root, "hello.wav"));
    ASSERT_GE(status.count(), 1);
    EXPECT_EQ(status.last().at(0).toString(), "File hello loaded");
    EXPECT_EQ(browser->currentPath(), root) << "a file is not entered";
    EXPECT_EQ(browser->wavReader()->fileName(), root + "/hello.wav");
}

TEST_F(FolderWidgetTest, ErrorBoxForEachFileThePlayerCannotTake)
{
    const QByteArray data = le16({1, 2, 3, 4});
    struct Case {
        const char *name;
        QByteArray bytes; // empty: the file does not exist
        int result;
        const char *text;
    };
    const char *unsupported = "File format not supported. Only mnocanal";
    const char *unreadable = "Error reading file";
    // Result 3 comes with files that are readable but in a format the player does not take, and 0
    // with files that cannot be read at all. Each failure shows exactly one box, titled with the
    // file's base name.
    const Case cases[] = {
        {"stereo", WavBuilder().riff().fmt(1, 2, 8000, 16).chunk("data", data).bytes(), 3, unsupported},
        {"eightbit", WavBuilder().riff().fmt(1, 1, 8000, 8).chunk("data", data).bytes(), 3, unsupported},
        {"bigendian", WavBuilder(true).riff().fmt(1, 1, 8000, 16).chunk("data", data).bytes(), 3, unsupported},
        {"float", WavBuilder().riff().fmt(3, 1, 8000, 32).chunk("data", data).bytes(), 3, unsupported},
        {"rate0", WavBuilder().riff().fmt(1, 1, 0, 16).chunk("data", data).bytes(), 3, unsupported},
        {"alaw", WavBuilder().riff().fmt(6, 1, 8000, 8).chunk("data", data).bytes(), 3, unsupported},
        {"truncated", WavBuilder().riff().id("fmt ").u32(16).u16(1).u16(1).bytes(), 0, unreadable},
        {"text", "plain words, no RIFF header anywhere in this file", 0, unreadable},
        {"missing", QByteArray(), 0, unreadable},
        // WAVE variants the player does not take are not unreadable files.
        {"rf64", WavBuilder().id("RF64").u32(0xffffffff).id("WAVE").id("ds64").u32(28).zeros(28).fmt()
                     .id("data").u32(0xffffffff).raw(data).bytes(), 3, unsupported},
        {"rifxmagic", QByteArray("RIFX"), 3, unsupported},
        // Rates the output cannot play (it divides by zero below about 50 Hz).
        {"rate1", WavBuilder().riff().fmt(1, 1, 1, 16).chunk("data", data).bytes(), 3,
         "The sample rate of 1 Hz cannot be played: the audio output plays 1000 Hz to 384000 Hz."},
        {"rate49", WavBuilder().riff().fmt(1, 1, 49, 16).chunk("data", data).bytes(), 3,
         "The sample rate of 49 Hz cannot be played: the audio output plays 1000 Hz to 384000 Hz."},
        {"rate999", WavBuilder().riff().fmt(1, 1, 999, 16).chunk("data", data).bytes(), 3,
         "The sample rate of 999 Hz cannot be played: the audio output plays 1000 Hz to 384000 Hz."},
    };
    make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root + "/" + c.name + ".wav";
        // A case with no bytes writes no file, so loadFile meets a missing path.
        if (!c.bytes.isEmpty()) {
            ASSERT_TRUE(writeFile(path, c.bytes));
        }
        boxes.clear();
        QSignalSpy status(browser, &FolderWidget::showStatusMesasge);
        QSignalSpy play(browser, &FolderWidget::enablePlayButton);
        QSignalSpy cleared(browser, &FolderWidget::restartPlot);
        const int result = browser->loadFile(path);
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(boxes.size(), 1);
        // The title uses the name without its .wav suffix.
        const QString title = QString("Error while loading file %1").arg(c.name);
        EXPECT_EQ(boxes[0].first, title);
        EXPECT_EQ(boxes[0].second, c.text);
        ASSERT_EQ(status.count(), 1);
        EXPECT_EQ(status.last().at(0).toString(), title);
        // Nothing was loaded before: Play stays off.
        ASSERT_EQ(play.count(), 1);
        EXPECT_FALSE(play.last().at(0).toBool());
        // A failure emits no restartPlot, so the chart is not cleared.
        EXPECT_EQ(cleared.count(), 0);
        EXPECT_TRUE(browser->loadedFile().isEmpty());
        // Nothing is drawn before the first case and no failure draws, so the waveform stays empty
        // throughout.
        EXPECT_EQ(wave()->dataCount(), 0);
    }
}

TEST_F(FolderWidgetTest, RealErrorBox)
{
    // Only the four bytes "RIFF", too short to read, so the result is 0.
    const QString path = file("broken.wav", "RIFF");
    // The widget is built directly without make(), so no error hook is set and the real message
    // box appears.
    storeDefaultPath(root);
    QWidget host2;
    FolderWidget w(&host2);
    QString title, text;
    // The handler checks the real critical box and presses OK so that loadFile can return.
    WhenActive<QMessageBox> answer([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(w.loadFile(path), 0);
    EXPECT_TRUE(answer.seen());
    EXPECT_EQ(title, "Error while loading file broken");
    EXPECT_EQ(text, "Error reading file");
}

TEST_F(FolderWidgetTest, FailedLoadKeepsThePreviousFile)
{
    const QString good = file("good.wav", monoWav(ramp(20000, -30000, 30000), 8000));
    const QString stereo = file("stereo.wav", WavBuilder().riff().fmt(1, 2, 8000, 16).chunk("data", le16({1, 2})).bytes());
    make();
    ASSERT_EQ(browser->loadFile(good), 1);
    // The output object is kept to show that a failed load neither replaces nor drops it.
    QAudioOutput *output = browser->wavReader()->audioOutput();
    ASSERT_TRUE(output);

    QSignalSpy play(browser, &FolderWidget::enablePlayButton);
    QSignalSpy status(browser, &FolderWidget::showStatusMesasge);
    // An unsupported file and a missing one each leave the earlier file loaded, drawn and in the
    // player.
    for (const QString &bad : {stereo, root + "/nothing-here.wav"}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_NE(browser->loadFile(bad), 1);
        EXPECT_EQ(browser->wavReader()->fileName(), good);
        EXPECT_EQ(browser->wavReader()->audioOutput(), output);
        EXPECT_EQ(browser->loadedFile(), good);
        EXPECT_EQ(wave()->dataCount(), 800) << "the old waveform stays";
        EXPECT_DOUBLE_EQ(plot.xAxis->range().upper, 2.499875);
    }
    EXPECT_EQ(play.count(), 0) << "Play keeps its state";
    EXPECT_EQ(status.at(0).at(0).toString(), "Error while loading file stereo");
    EXPECT_EQ(status.at(1).at(0).toString(), "Error while loading file nothing-here");

    // And it still plays, and refreshes.
    browser->restartWavReader();
    EXPECT_EQ(status.last().at(0).toString(), "Refresh good");
    if (!haveAudioOutput())
        QUELVO_AUDIO_UNAVAILABLE("no audio output to play the kept file");
    ASSERT_TRUE(browser->wavReader()->play());
    EXPECT_EQ(browser->wavReader()->state(), QAudio::ActiveState);
    browser->wavReader()->stop();
}

TEST_F(FolderWidgetTest, RestartReloadsTheLoadedFileOnly)
{
    const QString path = file("again.wav", monoWav(ramp(4000, -1200, 900), 8000));
    make();
    QSignalSpy status(browser, &FolderWidget::showStatusMesasge);
    QSignalSpy play(browser, &FolderWidget::enablePlayButton);
    QSignalSpy cleared(browser, &FolderWidget::restartPlot);

    // Nothing loaded: nothing to reload, Play off.
    browser->restartWavReader();
    EXPECT_EQ(play.count(), 1);
    EXPECT_FALSE(play.last().at(0).toBool());
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(browser->wavReader()->fileName(), "");

    ASSERT_EQ(browser->loadFile(path), 1);
    // The cursor is moved to 0.3 s so the reload's return to 0 can be seen.
    browser->positionChanged(300000);
    status.clear();
    play.clear();
    browser->restartWavReader();
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.last().at(0).toString(), "Refresh again");
    EXPECT_EQ(cleared.count(), 1);
    ASSERT_EQ(play.count(), 1);
    EXPECT_TRUE(play.last().at(0).toBool());
    EXPECT_EQ(cursor()->data()->at(0)->key, 0.0);
    EXPECT_EQ(wave()->dataCount(), 800);

    // The file has gone: the refresh fails, and the placeholder name is never tried as a path.
    ASSERT_TRUE(QFile::remove(path));
    status.clear();
    play.clear();
    browser->restartWavReader();
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.last().at(0).toString(), "Error refreshing file again");
    ASSERT_EQ(play.count(), 1);
    EXPECT_FALSE(play.last().at(0).toBool());
    EXPECT_TRUE(browser->loadedFile().isEmpty());
    // After the failed refresh nothing counts as loaded, so a further restart must load nothing,
    // even though a loadable file named Error now sits in the working folder.
    ASSERT_TRUE(writeFile(root + "/Error", monoWav({1, 2, 3}, 8000)));
    const QString work = QDir::currentPath();
    // The working folder is switched to root so that a relative name would resolve to that file,
    // and restored before the checks.
    ASSERT_TRUE(QDir::setCurrent(root));
    status.clear();
    browser->restartWavReader();
    QDir::setCurrent(work);
    EXPECT_EQ(status.count(), 0);
    EXPECT_FALSE(browser->wavReader()->audioOutput()) << "a file named Error was loaded";
    EXPECT_TRUE(browser->loadedFile().isEmpty());
}

// Bytes this process has read through read(2) and its kin, files and pipes
// alike; -1 where the kernel does not tell.
qint64 bytesReadSoFar()
{
    // The count follows "rchar:" in the Linux /proc/self/io file; mid(6) skips that prefix.
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Writes a 10-minute 48 kHz file with a short burst of `peak` at `at`
// seconds; the rest is a hole, so the file costs no disk.
bool writeTenMinutes(const QString &path, double at, int peak)
{
    // 48000 samples/s times 600 s times 2 bytes is 57,600,000 data bytes; the RIFF size is that
    // plus 36.
    const quint32 dataBytes = 48000u * 600u * 2u;
    const QByteArray header = WavBuilder().riff(36 + dataBytes).fmt(1, 1, 48000, 16).id("data").u32(dataBytes).bytes();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(header) != 44)
        return false;
    const QByteArray burst = le16(ramp(4800, -peak, peak));
    // The 4800-sample (0.1 s) burst goes at byte 44 + 2*at*48000, for at = 500 byte 48,000,044;
    // resize then extends the file to full length without writing the rest.
    return f.seek(44 + 2 * qint64(at * 48000)) && f.write(burst) == burst.size() && f.resize(44 + qint64(dataBytes));
}

// Stop is a reload of the same file: it rewinds the player and puts the
// cursor back, and must not read a long file again for its picture (a tenth
// of a second and more of a frozen window for ten minutes at 48 kHz). A file
// that has changed on disk since is drawn anew.
TEST_F(FolderWidgetTest, StopOfALongFileDoesNotReadItAgain)
{
    const QString path = root + "/long.wav";
    ASSERT_TRUE(writeTenMinutes(path, 500.0, 20000));
    make();
    ASSERT_EQ(browser->loadFile(path), 1);
    ASSERT_GT(wave()->dataCount(), 0);
    // The burst peaks at 20000, so the top of the y range shows which burst is drawn.
    EXPECT_DOUBLE_EQ(plot.yAxis->range().upper, 20000);
    const auto drawn = [this] {
        QVector<QPointF> points;
        for (auto it = wave()->data()->constBegin(); it != wave()->data()->constEnd(); ++it)
            points.append({it->key, it->value});
        return points;
    };
    QVector<QPointF> picture = drawn();

    const auto stop = [&] {
        QSignalSpy status(browser, &FolderWidget::showStatusMesasge);
        QSignalSpy play(browser, &FolderWidget::enablePlayButton);
        QSignalSpy cleared(browser, &FolderWidget::restartPlot);
        // Bytes read are measured around the restart and the events it posts, processed below.
        const qint64 before = bytesReadSoFar();
        browser->restartWavReader();
        QCoreApplication::processEvents();
        const qint64 after = bytesReadSoFar();

        EXPECT_NE(browser->wavReader()->state(), QAudio::ActiveState);
        ASSERT_EQ(status.count(), 1);
        EXPECT_EQ(status.last().at(0).toString(), "Refresh long");
        EXPECT_EQ(cleared.count(), 1);
        ASSERT_EQ(play.count(), 1);
        EXPECT_TRUE(play.last().at(0).toBool());
        EXPECT_EQ(cursor()->data()->at(0)->key, 0.0);
        EXPECT_TRUE(drawn() == picture) << "the picture changed";
        // Skipped where /proc/self/io cannot be read.
        if (before >= 0 && after >= 0) {
            // The headers of two handles, not 57.6 MB of samples.
            EXPECT_LT(after - before, 1 << 20) << (after - before) << " bytes read";
        }
    };
    {
        SCOPED_TRACE("loaded, not playing");
        // 250000000 microseconds is 250 s into the file, so the stop's rewind to 0 is visible.
        browser->positionChanged(250000000);
        stop();
    }

    // The file is replaced on disk (same size, another burst): the next stop
    // shows the new one.
    ASSERT_TRUE(writeTenMinutes(path, 100.0, 9000));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The modification time is moved 5 s ahead, so the replaced file, of equal size, also
        // differs in time from the one drawn.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
    browser->restartWavReader();
    // The new burst peaks at 9000, so the range shows the new picture.
    EXPECT_DOUBLE_EQ(plot.yAxis->range().upper, 9000);
    EXPECT_FALSE(drawn() == picture);
    picture = drawn();

    SCOPED_TRACE("while playing");
    if (!haveAudioOutput())
        QUELVO_AUDIO_UNAVAILABLE("no audio output to play the long file");
    ASSERT_TRUE(browser->wavReader()->play());
    QSignalSpy positions(browser->wavReader(), &WavReader::processedUSecs);
    // A position report proves sound is flowing before stop is tried during playback.
    ASSERT_TRUE(positions.wait(10000)) << "nothing was heard";
    ASSERT_GT(cursor()->data()->at(0)->key, 0.0);
    stop();
}

TEST_F(FolderWidgetTest, IdleGivesTheRefreshIcon)
{
    make();
    QSignalSpy idle(browser, &FolderWidget::idleState);
    // Active and Stopped emit no idleState and leave the icon untouched; only IdleState gives the
    // refresh icon.
    emit browser->wavReader()->stateChangeg(QAudio::ActiveState);
    emit browser->wavReader()->stateChangeg(QAudio::StoppedState);
    EXPECT_EQ(idle.count(), 0);
    EXPECT_TRUE(playAction.icon().isNull());
    emit browser->wavReader()->stateChangeg(QAudio::IdleState);
    EXPECT_EQ(idle.count(), 1);
    EXPECT_EQ(iconImage(playAction.icon()), iconImage(QIcon(":/resources/icons/refresh.png")));
    EXPECT_NE(iconImage(playAction.icon()), iconImage(QIcon(":/resources/icons/play.png")));
}

TEST_F(FolderWidgetTest, PlayingMovesTheCursorAndEndsIdle)
{
    if (!haveAudioOutput())
        QUELVO_AUDIO_UNAVAILABLE("no audio output (PULSE_SERVER not set?)");
    const QString first = file("first.wav", monoWav(ramp(8000, -2000, 2000), 8000));
    const QString second = file("second.wav", monoWav(ramp(4000, -1000, 1000), 8000));
    make();
    QSignalSpy idle(browser, &FolderWidget::idleState);
    QSignalSpy cleared(browser, &FolderWidget::restartPlot);
    double furthest = 0.0;
    // Records the furthest cursor time seen at any position report.
    QObject::connect(browser->wavReader(), &WavReader::processedUSecs, [&](qint64) {
        furthest = qMax(furthest, cursor()->data()->at(0)->key);
    });

    ASSERT_EQ(browser->loadFile(first), 1);
    ASSERT_TRUE(browser->wavReader()->play());
    // Another file while the first plays: the first stops, the charts clear.
    QSignalSpy positions(browser->wavReader(), &WavReader::processedUSecs);
    ASSERT_TRUE(positions.wait(kPlaybackWithinMs));
    EXPECT_GT(furthest, 0.0);
    // Loading another file during playback stops the first and clears the charts once.
    ASSERT_EQ(browser->loadFile(second), 1);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(browser->wavReader()->fileName(), second);
    EXPECT_EQ(cursor()->data()->at(0)->key, 0.0);

    furthest = 0.0;
    ASSERT_TRUE(browser->wavReader()->play());
    // QSignalSpy::wait waits only for a new emission, so an idle signal already caught is accepted
    // through the count.
    ASSERT_TRUE(idle.wait(kPlaybackWithinMs) || idle.count() > 0);
    EXPECT_EQ(browser->wavReader()->state(), QAudio::IdleState);
    // Positions are audio time, what the output took of the file, so the
    // margins hold however late the notifications come: the cursor passed
    // 0.2 s of the 0.5 s played, and never went further than the file
    // plus 0.3 s, the output periods that the back end counts as played
    // while it drains after the last sample.
    EXPECT_GT(furthest, 0.2);
    EXPECT_LE(furthest, 0.5 + 0.3) << "the cursor stays over the file";
    EXPECT_EQ(iconImage(playAction.icon()), iconImage(QIcon(":/resources/icons/refresh.png")));
}

// VmHWM in /proc/self/status is the peak resident size in kB; the first field after the prefix is
// returned, or -1 where it cannot be read.
long peakResidentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// One hour at 48 kHz (345.6 MB of samples, a sparse file) loads through a
// few hundred KiB of buffers: the whole-file vector is never built.
TEST_F(FolderWidgetTest, OneHourFileLoadsInBoundedMemory)
{
    const QString path = root + "/hour.wav";
    {
        // 48000 times 3600 times 2 is 345,600,000 bytes, which fits in quint32.
        const quint32 dataBytes = 48000u * 3600u * 2u;
        QByteArray header = WavBuilder().riff(36 + dataBytes).fmt(1, 1, 48000, 16).id("data").u32(dataBytes).bytes();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(header), 44);
        // A short burst near the end, so the picture has something to show.
        ASSERT_TRUE(f.seek(44 + qint64(dataBytes) - 2 * 4800));
        QByteArray burst = le16(ramp(4800, -20000, 20000));
        ASSERT_EQ(f.write(burst), burst.size());
        ASSERT_EQ(f.size(), 44 + qint64(dataBytes));
    }
    make();
    // Counts readAllData, which must never be emitted during this load.
    QSignalSpy whole(browser->wavReader(), &WavReader::readAllData);
    {
        QFile clear("/proc/self/clear_refs"); // resets the peak to the current size
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    const long before = peakResidentKiB();
    ASSERT_EQ(browser->loadFile(path), 1);
    const long after = peakResidentKiB();
    EXPECT_EQ(whole.count(), 0) << "the samples are not read into one vector";
    if (before > 0 && after > 0) {
        // The peak may grow by less than 32 MiB, about a tenth of the sample data.
        EXPECT_LT(after - before, 32 * 1024) << "peak grew by " << (after - before) << " KiB";
    }
    // 172,800,000 samples end at (172800000 - 1)/48000 s, just under 3600.
    EXPECT_DOUBLE_EQ(plot.xAxis->range().upper, (172800000.0 - 1) / 48000);
    EXPECT_DOUBLE_EQ(plot.yAxis->range().lower, -20000);
    EXPECT_DOUBLE_EQ(plot.yAxis->range().upper, 20000);
    // At most 800 points, however long the file.
    EXPECT_LE(wave()->dataCount(), 800);
}

} // namespace

namespace {

// Going with its parent while a file is loaded: dropping the audio output
// spins the audio back end's loop inside the parent's destructor.
TEST(FolderWidgetLifetime, GoesWithItsParentWhileAFileIsLoaded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.wav");
    ASSERT_TRUE(writeFile(path, monoWav(QVector<qint16>(800, 5), 8000)));
    // Three rounds; in round 1 the file is also playing when the host is deleted, if an output
    // exists.
    for (int round = 0; round < 3; ++round) {
        auto *host = new QWidget;
        auto *browser = new FolderWidget(host);
        QCustomPlot *plot = new QCustomPlot(host);
        browser->setWavChart(plot);
        ASSERT_EQ(browser->loadFile(path), 1);
        if (round == 1 && haveAudioOutput()) {
            ASSERT_TRUE(browser->wavReader()->play());
        }
        // Deleting the host destroys the browser, chart and player together; the test passes if
        // this returns.
        delete host;
    }
}

} // namespace
