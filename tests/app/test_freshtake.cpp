// A new take starts the charts afresh, as a newly loaded file does: a take
// recorded over an earlier one shows nothing of it, and no frame made of
// the two. Recorded for real from a null sink of this program alone, with a
// tone of its own for each take.
#include "app/mainwindow.h"
#include "audio/recorder.h"
#include "audio/wavfile.h"
#include "live_support.h"
#include "tests/support/window_fixture.h"
#include "window_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QAudioBuffer>
#include <QAudioDeviceInfo>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <tests/support/audioserver.h>
#include <tests/support/audiotest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace livetest;
using namespace windowtest;

namespace {

// The first recording of a fresh home builds GStreamer's registry first,
// then the first probe buffer takes up to 2 s; a finished take's header is
// written once its capture has stopped.
constexpr int kFirstUseTimeoutMs = 20000;
constexpr int kTakeFinishesMs = 10000;
// Half a second of the new tone played before the take starts: the sink's
// monitor then holds nothing of the old one.
constexpr qint64 kToneSettledUs = 500000;

class FreshTakeTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        clearStore();
        take = QDir::current().filePath("fresh_take.wav");
        QFile::remove(take);
        audiotest::storeRecorderSettings("pulseaudio:", "audio/x-raw", "audio/x-wav", 8000, take);
    }

    QCustomPlot *chart(const char *name) { return part<QCustomPlot>(name); }

    // Record for `samples` of audio at the recorder's rate.
    bool recordFor(qint64 samples)
    {
        heard = 0;
        return waitFor([&] { return heard >= samples; }, kFirstUseTimeoutMs);
    }

    QString take;
    qint64 heard = 0; // samples the recorder delivered since the last recordFor
};

TEST_F(FreshTakeTest, AReplacedTakeShowsNothingOfTheOldOne)
{
    if (QAudioDeviceInfo::defaultOutputDevice().isNull())
        QUELVO_AUDIO_UNAVAILABLE("no audio server");
    window = std::make_unique<MainWindow>();
    window->show();
    QObject::connect(window->recorder(), &Recorder::bufferReady,
                     [this](const QAudioBuffer &b) { heard += b.frameCount(); });
    // Audio the server dropped stays on the charts as a gap of its length.
    QObject::connect(window->recorder(), &Recorder::audioMissed,
                     [this](qint64 usecs) { heard += usecs * 8000 / 1000000; });
    QAction *record = part<QAction>("actionRecord");
    {
        audiotest::SinkTone tone("fresh_take_old", 440, 0.5, 16000);
        ASSERT_TRUE(tone.playing());
        record->trigger();
        ASSERT_EQ(window->recorder()->state(), 1);
        ASSERT_TRUE(recordFor(2 * 8000)) << "no audio from the monitor";
        const QVector<double> old = last(graphValues(chart("chartPitch")), 12).mid(0, 10);
        ASSERT_EQ(old.size(), 10);
        ASSERT_NEAR(median(old), 440, 10) << "the old take is not the tone";
        record->trigger();
        ASSERT_TRUE(waitFor([&] { return readWavSizes(take).complete(); }, kTakeFinishesMs));
    }

    audiotest::SinkTone tone("fresh_take_new", 300, 0.5, 16000);
    ASSERT_TRUE(tone.playing());
    ASSERT_TRUE(waitFor([&] { return tone.processedUSecs() >= kToneSettledUs; }, kFirstUseTimeoutMs));
    {
        WhenActive<QMessageBox> question([](QMessageBox *b) {
            for (QAbstractButton *button : b->buttons())
                if (button->text() == "Replace")
                    button->click();
        });
        record->trigger();
        ASSERT_TRUE(question.seen());
    }
    ASSERT_EQ(window->recorder()->state(), 1);
    ASSERT_TRUE(recordFor(8000 + 8000 / 5)) << "no audio in the new take";
    // What the new take's blocks can have made, and no more.
    const qint64 frames = heard / window->inputBlockSize() * window->analysis().frameCount();
    record->trigger();

    const QVector<double> pitch = graphValues(chart("chartPitch"));
    ASSERT_FALSE(pitch.isEmpty());
    EXPECT_LE(pitch.size(), frames);
    // Neither the old tone nor a frame that holds both.
    int voiced = 0;
    QStringList strays;
    for (int i = 0; i < pitch.size(); ++i) {
        if (std::isnan(pitch[i]))
            continue;
        ++voiced;
        if (std::abs(pitch[i] - 300) > 10)
            strays << QStringLiteral("%1: %2 Hz").arg(i).arg(pitch[i], 0, 'f', 0);
    }
    EXPECT_TRUE(strays.isEmpty()) << pitch.size() << " points; " << strays.join(", ").toStdString();
    EXPECT_GE(voiced, pitch.size() / 2);
    EXPECT_LE(graphValues(chart("chartEnergy")).size(), frames);
    // The spectrogram's rows that hold a frame.
    qint64 rows = 0;
    for (const QVector<double> &row : window->analysis().spectralHistory())
        rows += std::any_of(row.cbegin(), row.cend(), [](double v) { return !std::isnan(v); }) ? 1 : 0;
    EXPECT_LE(rows, frames);
}

} // namespace
