#include "app/levelthresholddetector.h"

#include "app/calibrationsource.h"
#include "app/controlwidget.h"
#include "app/samplereader.h"
#include "audio/recorder.h"
#include "ui_levelthresholddetector.h"

#include <QAbstractSlider>
#include <QDial>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void setDial(double value, QAbstractSlider &dial)
{
    if (!std::isfinite(value))
        return;
    // Held within the dial first: cutting a value beyond int's range to an
    // int is undefined.
    const double held = std::clamp(value, double(dial.minimum()), double(dial.maximum()));
    dial.setValue(int(std::trunc(held)));
}

} // namespace

LevelThreSholdDetector::LevelThreSholdDetector(QWidget *parent)
    : LevelThreSholdDetector(new RecorderCalibrationSource, ProcessingSettings(), parent)
{
}

LevelThreSholdDetector::LevelThreSholdDetector(const ProcessingSettings &processing, QWidget *parent)
    : LevelThreSholdDetector(new RecorderCalibrationSource, processing, parent)
{
}

LevelThreSholdDetector::LevelThreSholdDetector(CalibrationSource *source, QWidget *parent)
    : LevelThreSholdDetector(source, ProcessingSettings(), parent)
{
}

LevelThreSholdDetector::LevelThreSholdDetector(CalibrationSource *source, const ProcessingSettings &processing,
                                               QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::LevelThreSholdDetector)
    , m_source(source)
    , m_processing(processing)
    , m_firstBufferTimer(new QTimer(this))
    , m_measureTimer(new QTimer(this))
{
    ui->setupUi(this);
    fitInstructions();
    m_source->setParent(nullptr);
    // The same chain as the window's, at the rate the source records at.
    m_analysis.rebuild(m_processing, m_source->sampleRate());
    // Named, so a test can find the two bounds and make them expire.
    m_firstBufferTimer->setObjectName(QStringLiteral("firstBufferBound"));
    m_measureTimer->setObjectName(QStringLiteral("measureBound"));
    m_firstBufferTimer->setSingleShot(true);
    m_measureTimer->setSingleShot(true);
    // A coarse timer may fire 5 % early: 200 ms of a four-second measurement.
    m_firstBufferTimer->setTimerType(Qt::PreciseTimer);
    m_measureTimer->setTimerType(Qt::PreciseTimer);
    createConnections();
}

LevelThreSholdDetector::~LevelThreSholdDetector()
{
    m_firstBufferTimer->stop();
    m_measureTimer->stop();
    // Nothing of the source may reach this dialog while it goes.
    disconnect(m_source, nullptr, this, nullptr);
    delete m_source;
    delete ui;
}

void LevelThreSholdDetector::fitInstructions()
{
    // The instructions' font is often missing and replaced by a wider one:
    // the dialog grows until they fit without scrolling.
    layout()->activate();
    QTextBrowser *text = ui->textBrowser;
    const int frame = 2 * text->frameWidth();
    QTextDocument *doc = text->document();
    doc->setTextWidth(text->width() - frame);
    const int needed = int(std::ceil(doc->size().height())) + frame;
    if (needed > text->height())
        resize(width(), height() + needed - text->height());
}

void LevelThreSholdDetector::createConnections()
{
    connect(m_source, &CalibrationSource::bufferReady, this, &LevelThreSholdDetector::process);
    connect(m_source, &CalibrationSource::failed, this, &LevelThreSholdDetector::sourceFailed);
    connect(ui->toolButton, &QToolButton::clicked, this, &LevelThreSholdDetector::play);
    connect(m_firstBufferTimer, &QTimer::timeout, this, &LevelThreSholdDetector::getResult);
    connect(m_measureTimer, &QTimer::timeout, this, &LevelThreSholdDetector::getResult);
}

double LevelThreSholdDetector::tolerance() const
{
    return m_toleranceSum;
}

double LevelThreSholdDetector::levelThreShold() const
{
    return m_levelSum;
}

int LevelThreSholdDetector::measuredFrames() const
{
    return m_count;
}

int LevelThreSholdDetector::skippedFrames() const
{
    return m_skipped;
}

int LevelThreSholdDetector::unreadableBuffers() const
{
    return m_unreadable;
}

double LevelThreSholdDetector::measuredSeconds() const
{
    return m_measuredUs / 1e6;
}

QString LevelThreSholdDetector::message() const
{
    return m_message;
}

void LevelThreSholdDetector::setFirstBufferTimeout(int ms)
{
    m_firstBufferTimeoutMs = ms;
}

void LevelThreSholdDetector::play()
{
    // One dialog, one measurement.
    ui->toolButton->setEnabled(false);
    m_measuring = true;
    // Busy until the input shows that it runs.
    ui->progressBar->setRange(0, 0);
    m_firstBufferTimer->start(m_firstBufferTimeoutMs);
    m_source->start();
}

void LevelThreSholdDetector::process(QAudioBuffer buffer)
{
    if (!m_measuring)
        return;
    // The back end may be slow to deliver the first buffer: the four
    // seconds count from here.
    if (!m_measureTimer->isActive()) {
        m_firstBufferTimer->stop();
        m_measureTimer->start(kMeasureMs + kLateAudioMs);
        m_firstStartUs = buffer.startTime();
        ui->progressBar->setRange(0, 100);
    }
    // The audio covered so far. The probe drops buffers when the GUI thread
    // falls behind; their time shows in the timestamps of the next ones.
    m_measuredUs += buffer.duration();
    if (m_firstStartUs >= 0 && buffer.startTime() >= m_firstStartUs)
        m_measuredUs = std::max(m_measuredUs, buffer.startTime() + buffer.duration() - m_firstStartUs);

    ++m_buffers;
    m_samples.resize(0);
    if (readSamples(buffer, m_samples) == 0) {
        ++m_unreadable;
    } else {
        // Framed at the buffer's own rate, as the window would analyse it.
        const int rate = buffer.format().sampleRate();
        if (rate != m_analysis.sampleRate() && rate >= Recorder::kMinSampleRate
            && rate <= Recorder::kMaxSampleRate)
            m_analysis.rebuild(m_processing, rate);
        // No view: the frames and their gate measures are all it needs.
        m_analysis.analyseSamples(m_samples, LiveAnalysis::Views{false, false, false},
                                  [this] { measureBlock(); });
    }
    ui->progressBar->setValue(int(std::min<qint64>(100, m_measuredUs / (kMeasureMs * 10))));
    if (m_measuredUs >= qint64(kMeasureMs) * 1000)
        getResult();
}

void LevelThreSholdDetector::measureBlock()
{
    m_analysis.gateMeasures(m_energies, m_rates);
    for (int i = 0; i < m_energies.size(); ++i) {
        // Zeros from before the first sample are not the room's sound.
        if (m_analysis.newestBlockStart() + m_analysis.frameOffset(i) < 0)
            continue;
        // Digital silence gives -inf dB, which would swamp the mean.
        if (std::isfinite(m_energies[i]) && std::isfinite(m_rates[i])) {
            m_levelSum += m_energies[i];
            m_toleranceSum += m_rates[i];
            ++m_count;
        } else {
            ++m_skipped;
        }
    }
}

void LevelThreSholdDetector::finishMeasuring()
{
    m_measuring = false;
    m_firstBufferTimer->stop();
    m_measureTimer->stop();
    m_source->stop();
}

void LevelThreSholdDetector::getResult()
{
    if (!m_measuring)
        return;
    finishMeasuring();
    if (m_count == 0) {
        if (m_skipped > 0)
            showFailure(tr("Only digital silence came from the audio input, so no level could be "
                           "measured. Check the input in the record settings; the dials are unchanged."));
        else if (m_buffers > 0 && m_unreadable == m_buffers)
            showFailure(tr("The audio input delivers samples in a format that cannot be read, so no "
                           "level could be measured; the dials are unchanged."));
        else
            showFailure(tr("No sound came from the audio input, so no level could be measured. "
                           "Check the input in the record settings; the dials are unchanged."));
        return;
    }
    m_levelSum /= m_count;
    m_toleranceSum /= m_count;
    accept();
}

void LevelThreSholdDetector::sourceFailed(const QString &message)
{
    if (!m_measuring)
        return;
    finishMeasuring();
    showFailure(tr("The audio input could not be recorded, so no level could be measured; the dials "
                   "are unchanged.\n%1")
                    .arg(message));
}

void LevelThreSholdDetector::showFailure(const QString &message)
{
    m_levelSum = kNaN;
    m_toleranceSum = kNaN;
    m_message = message;
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    ui->textBrowser->setPlainText(message);
}

void LevelThreSholdDetector::done(int result)
{
    // Closed while listening: there is nothing more to listen for.
    if (m_measuring)
        finishMeasuring();
    QDialog::done(result);
}

void applyLevelEstimate(double tolerance, double level, int sampleRate, QAbstractSlider &toleranceDial,
                        QAbstractSlider &levelDial)
{
    // Only a measured mean is raised to the voice's rate: one that is not
    // finite still leaves the dial alone.
    if (std::isfinite(tolerance) && sampleRate > 0)
        tolerance = std::max(tolerance, std::min(1.0, 2 * kVoicedBandHz / sampleRate));
    setDial(tolerance * 100, toleranceDial);
    setDial(level, levelDial);
}

void applyLevelEstimate(const LevelThreSholdDetector &detector, QAbstractSlider &toleranceDial,
                        QAbstractSlider &levelDial)
{
    applyLevelEstimate(detector.tolerance(), detector.levelThreShold(), detector.analysis().sampleRate(),
                       toleranceDial, levelDial);
}

void applyLevelEstimate(const LevelThreSholdDetector &detector, ControlWidget &controls)
{
    applyLevelEstimate(detector, *controls.pitchTolerance(), *controls.pitchLevel());
}
