#pragma once

#include "app/liveanalysis.h"

#include <QAudioBuffer>
#include <QDialog>
#include <QString>

class CalibrationSource;
class ControlWidget;
class QAbstractSlider;
class QTimer;

namespace Ui {
class LevelThreSholdDetector;
}

// Listens to the room for four seconds while the user keeps quiet and
// measures what the voicing gates would see of it: the audio runs through an
// analysis chain built like the window's (the same frame buffer, window and
// filters), and the means are taken over its plain frames of the energy in
// dB and the zero-crossing rate (0 .. 1). A dial set from them cuts at the
// room's noise on the gates' own scale. One dialog makes one measurement: it
// is accepted when the means are ready. When no frame could be measured it
// says so and stays open; closing it then rejects it.
class LevelThreSholdDetector : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMeasureMs = 4000;
    // The back end may take up to about two seconds to deliver the first
    // buffer; after this long without one the input is taken as dead.
    static constexpr int kFirstBufferTimeoutMs = 8000;
    // The measurement ends when four seconds of audio are covered, or at the
    // latest this long after the four seconds have passed since the first
    // buffer.
    static constexpr int kLateAudioMs = 1000;

    // Records with a recorder of its own, set up from the recorder settings,
    // and frames what it hears as a chain built from `processing` does.
    explicit LevelThreSholdDetector(QWidget *parent = nullptr);
    LevelThreSholdDetector(const ProcessingSettings &processing, QWidget *parent);
    // Measures what `source` delivers; the dialog takes it over. The chain
    // is built at the source's rate, or at the first buffer's when the
    // source names none or a buffer comes at another.
    explicit LevelThreSholdDetector(CalibrationSource *source, QWidget *parent = nullptr);
    LevelThreSholdDetector(CalibrationSource *source, const ProcessingSettings &processing,
                           QWidget *parent = nullptr);
    ~LevelThreSholdDetector() override;

    // The means once the dialog has been accepted (NaN when nothing could
    // be measured). The tolerance is the room's own mean rate; what goes on
    // the dial may be higher (see applyLevelEstimate).
    double tolerance() const;
    double levelThreShold() const;

    // Frames that went into the means, and those left out because their
    // energy is not finite (digital silence). Frames that reach back before
    // the first sample are neither: they are not the room's sound.
    int measuredFrames() const;
    int skippedFrames() const;
    // Buffers that could not be read by their format.
    int unreadableBuffers() const;
    // The chain the frames come from.
    const LiveAnalysis &analysis() const { return m_analysis; }
    // Seconds of audio covered since the first buffer (dropped buffers
    // included), against kMeasureMs.
    double measuredSeconds() const;
    // What the dialog told the user when the measurement failed; empty
    // otherwise.
    QString message() const;

    void setFirstBufferTimeout(int ms);

public slots:
    void done(int result) override;

private slots:
    void process(QAudioBuffer buffer);
    void play();
    void getResult();
    void sourceFailed(const QString &message);

private:
    void fitInstructions();
    void createConnections();
    void finishMeasuring();
    void showFailure(const QString &message);
    void measureBlock();

    Ui::LevelThreSholdDetector *ui;
    CalibrationSource *m_source;
    double m_levelSum = 0;
    double m_toleranceSum = 0;
    int m_count = 0;

    int m_skipped = 0;
    int m_buffers = 0;
    int m_unreadable = 0;
    ProcessingSettings m_processing;
    LiveAnalysis m_analysis;
    QVector<double> m_samples, m_energies, m_rates;
    qint64 m_measuredUs = 0;
    qint64 m_firstStartUs = -1;
    bool m_measuring = false;
    QString m_message;
    int m_firstBufferTimeoutMs = kFirstBufferTimeoutMs;
    QTimer *m_firstBufferTimer;
    QTimer *m_measureTimer;
};

// A voiced frame's zero crossings come from its energy, which lies below
// about 2.5 kHz: on speech nearly every voiced frame crosses zero on fewer
// than 2 x 2.5 kHz / rate of its samples. A room that crosses zero less
// often than that says nothing about where the voice lies, and a tolerance
// set below it would refuse the very frames it is meant to keep: a low
// rumble (mains hum, ventilation) would leave no vowel a pitch.
constexpr double kVoicedBandHz = 2500;

// What an accepted measurement does to the control panel's dials: the
// tolerance in percent and the level in dB, each cut toward zero and held
// within its dial's range. The tolerance is the room's mean rate, but never
// below a voiced frame's rate at `sampleRate`, the rate the room was framed
// at: min(1, 2 x kVoicedBandHz / sampleRate). A rate of 0 or less sets no
// such floor. A value that is not finite leaves its dial as it is.
void applyLevelEstimate(double tolerance, double level, int sampleRate, QAbstractSlider &toleranceDial,
                        QAbstractSlider &levelDial);
// The detector's means, at the rate of the chain it measured through.
void applyLevelEstimate(const LevelThreSholdDetector &detector, QAbstractSlider &toleranceDial,
                        QAbstractSlider &levelDial);
// The same on the control panel's pitchTolerance and pitchLevel dials. The
// window's Estimate Levels, once its own recording is stopped:
//   LevelThreSholdDetector detector(this);
//   if (detector.exec() == QDialog::Accepted)
//       applyLevelEstimate(detector, *controlWidget);
void applyLevelEstimate(const LevelThreSholdDetector &detector, ControlWidget &controls);
