/*
 * Edits the analysis parameters and keeps them in the settings store. readSettings holds each
 * stored number to its spin box's range and loads both the fields and the widgets. save rechecks
 * the FFT size, writes every widget, syncs, reads back and accepts; restore writes the defaults
 * and reads back without closing. Throughout, the FFT size is kept no smaller than the window
 * length in samples, ceil(sample rate * window time): windowTimeChanged, samplesFFTChanged and
 * setSampleRate all check it, and raiseFftSamples lifts the size and shows the warning.
 */
#include "settings/processsettingsdialog.h"

#include "settings/processingindexmaps.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"
#include "settings/storedvalue.h"
#include "ui_processsettingsdialog.h"

#include <QPixmap>
#include <QSettings>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Two items, the ones the constructor adds to the short-time list.
const int kShortTimeMethodCount = 2;
const int kPitchMethodCount = 3;
// An index outside the pitch list means AMDF, as it does to the analysis
// set-up, so the estimator built and the method run always agree.
const int kPitchMethodOutOfRange = 1;
const int kFftMethodCount = 4;

// Restore writes 10 while a store without the key reads 15.
const int kOrderCepstrumRead = 15;
const int kOrderCepstrumRestored = 10;

} // namespace

ProcessSettingsDialog::ProcessSettingsDialog(const int &sampleRate, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ProcessSettingsDialog)
    , m_sampleRate(sampleRate)
{
    // m_sampleRate is already set before the form is built, so readSettings can compute window
    // lengths.
    ui->setupUi(this);
    connect(ui->restoreButton, &QPushButton::clicked, this, &ProcessSettingsDialog::restore);
    connect(ui->closeButton, &QPushButton::clicked, this, &ProcessSettingsDialog::reject);
    connect(ui->saveButton, &QPushButton::clicked, this, &ProcessSettingsDialog::save);
    connect(ui->windowComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ProcessSettingsDialog::showWindow);
    connect(ui->samplesFFT, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ProcessSettingsDialog::samplesFFTChanged);
    connect(ui->windowTime, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ProcessSettingsDialog::windowTimeChanged);
    // The short-time list is filled here, before readSettings selects its stored item.
    ui->shortTimeMethodCombobox->addItem(tr("Short Time Energy"));
    ui->shortTimeMethodCombobox->addItem(tr("Short Time AZCR"));
    // Shown until readSettings replaces it with a text that also gives the window length.
    ui->labelInfo->setText(tr("<b>Current SampleRate = %1 Hz</b>").arg(m_sampleRate));
    readSettings();
}

ProcessSettingsDialog::~ProcessSettingsDialog()
{
    delete ui;
}

void ProcessSettingsDialog::setSampleRate(int rate)
{
    m_sampleRate = rate;
    // A new rate changes the window's sample count, so the FFT size is checked again against the
    // current window time.
    windowTimeChanged(ui->windowTime->value());
}

int ProcessSettingsDialog::windowSamples(double windowTime) const
{
    // Rounds up: at 8000 Hz a 0.04 s window is 320 samples, and 0.0301 s is 241.
    const double samples = std::ceil(double(m_sampleRate) * windowTime);
    // Zero, negative and NaN products all give 0.
    if (!(samples > 0.0))
        return 0;
    // Clamped rather than cast, so a huge product cannot overflow int.
    return samples >= double(INT_MAX) ? INT_MAX : int(samples);
}

void ProcessSettingsDialog::showInfo(int windowSamples, bool raised)
{
    if (raised) {
        // The raised form adds the warning that the FFT size was lifted to the window length.
        ui->labelInfo->setText(
            tr("<b>Current SampleRate = %1 Hz</b><br/><b>Current WindowSamples = %2</b><br/><b><font "
               "color='red'>ERROR: FFT samples must be bigger than WindowSamples.</font></b><br/><b><font "
               "color='red'>Using WindowSamples as current value.</font></b>")
                .arg(m_sampleRate)
                .arg(windowSamples));
    } else {
        ui->labelInfo->setText(
            tr("<b>Current SampleRate = %1 Hz</b><br/><b>Current WindowSamples = %2</b>")
                .arg(m_sampleRate)
                .arg(windowSamples));
    }
}

// The spin box stops at 4096 while the field takes any larger length; the
// nested check that the spin box's own change sets off raises it again.
void ProcessSettingsDialog::raiseFftSamples(int windowSamples)
{
    m_fftSamples = windowSamples;
    // setValue signals only when the value shown changes, which stops the nesting after one round.
    ui->samplesFFT->setValue(windowSamples);
    showInfo(windowSamples, true);
}

void ProcessSettingsDialog::windowTimeChanged(double value)
{
    const int w = windowSamples(value);
    // Compares against the field, which may exceed the spin box. For example, at 8000 Hz a 0.1 s
    // window needs 800 samples, so an FFT size of 512 is raised to 800.
    if (m_fftSamples < w)
        raiseFftSamples(w);
    else
        showInfo(w, false);
}

void ProcessSettingsDialog::samplesFFTChanged(int value)
{
    const int w = windowSamples(ui->windowTime->value());
    // A size below the window length is raised, and the warning is shown.
    if (value < w) {
        raiseFftSamples(w);
        return;
    }
    // Puts a value passed from readSettings or save into the spin box; when the call comes from
    // the spin box's own signal, this changes nothing and signals nothing.
    ui->samplesFFT->setValue(value);
    showInfo(w, false);
}

void ProcessSettingsDialog::setPitchMethod(int value)
{
    // An index outside the pitch list is ignored, and the field keeps its value.
    if (value >= 0 && value < kPitchMethodCount)
        m_pitchMethod = value;
}

void ProcessSettingsDialog::setFFTMethod(int value)
{
    // The same rule applies to the FFT method list.
    if (value >= 0 && value < kFftMethodCount)
        m_fftMethod = value;
}

void ProcessSettingsDialog::showWindow()
{
    const int index = ui->windowComboBox->currentIndex();
    // An index of -1, as from an empty list, still gets item 0's picture through
    // windowPicturePath.
    const QPixmap picture(windowPicturePath(index));
    // A picture that fails to load clears the label.
    if (picture.isNull()) {
        ui->windowImage->clear();
        return;
    }
    ui->windowImage->setPixmap(picture.scaled(ui->windowImage->width(), ui->windowImage->height(),
                                              Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void ProcessSettingsDialog::readSettings()
{
    SettingsManager manager;
    const QSettings *s = manager.settings();

    ui->tabWidget->setCurrentIndex(storedIndex(s, SettingsKeys::ProcessingCurrentTab, 0, ui->tabWidget->count()));

    m_activeDCFilter = s->value(SettingsKeys::ProcessingDcFilter, true).toBool();
    m_activePreEmphasisFilter = s->value(SettingsKeys::ProcessingPreEmphasisFilter, true).toBool();
    // Read with the window list's count as its bound and 0 as its default.
    m_currentWindow = storedIndex(s, SettingsKeys::ProcessingWindow, 0, windowItemCount());
    ui->useDC->setChecked(m_activeDCFilter);
    ui->usePreEnphasis->setChecked(m_activePreEmphasisFilter);
    ui->windowComboBox->setCurrentIndex(m_currentWindow);
    // Called directly, because setCurrentIndex signals only when the index changes.
    showWindow();

    // Every number is held to its spin box's range, so a damaged store can
    // never hand the analysis a zero hop, window or pitch.
    m_windowTime = storedDouble(s, SettingsKeys::ProcessingWindowTime, 0.04, ui->windowTime->minimum(),
                                ui->windowTime->maximum());
    m_windowShiftTime = storedDouble(s, SettingsKeys::ProcessingWindowShiftTime, 0.02,
                                     ui->windowShift->minimum(), ui->windowShift->maximum());
    m_bufferTime = storedInt(s, SettingsKeys::ProcessingBufferTime, 5, ui->bufferTime->minimum(),
                             ui->bufferTime->maximum());
    m_shortTimeMethod = storedIndex(s, SettingsKeys::ProcessingShortTimeMethod, 0, kShortTimeMethodCount);
    // A stored pitch index outside the list reads as 1, AMDF, not as the default 0.
    m_pitchMethod = storedIndex(s, SettingsKeys::ProcessingPitchMethod, 0, kPitchMethodCount,
                                kPitchMethodOutOfRange);
    m_pitchMin = storedInt(s, SettingsKeys::ProcessingPitchMin, 100, ui->minPitch->minimum(),
                           ui->minPitch->maximum());
    m_pitchMax = storedInt(s, SettingsKeys::ProcessingPitchMax, 500, ui->maxPitch->minimum(),
                           ui->maxPitch->maximum());

    // Setting the window time can run windowTimeChanged against the previous FFT size; the check
    // at the end of this method settles it with the stored size.
    ui->windowTime->setValue(m_windowTime);
    ui->windowShift->setValue(m_windowShiftTime);
    ui->bufferTime->setValue(m_bufferTime);
    ui->shortTimeMethodCombobox->setCurrentIndex(m_shortTimeMethod);
    ui->pitchMethodCombobox->setCurrentIndex(m_pitchMethod);
    ui->minPitch->setValue(m_pitchMin);
    ui->maxPitch->setValue(m_pitchMax);

    // The FFT size is read only once the window time is in its spin box, because its bound depends
    // on that time.
    m_fftMethod = storedIndex(s, SettingsKeys::ProcessingFftMethod, 0, kFftMethodCount);
    // The bound grows past the spin box's maximum when the window needs more: with a maximum of
    // 4096 and a 4800-sample window, stored sizes up to 4800 are kept.
    const int fftMax = std::max(ui->samplesFFT->maximum(), windowSamples(ui->windowTime->value()));
    m_fftSamples = storedInt(s, SettingsKeys::ProcessingFftSamples, 512, 1, fftMax);
    m_orderLPC = storedInt(s, SettingsKeys::ProcessingOrderLpc, 13, ui->orderLPC->minimum(),
                           ui->orderLPC->maximum());
    m_orderCepstrum = storedInt(s, SettingsKeys::ProcessingOrderCepstrum, kOrderCepstrumRead,
                                ui->orderCepstrum->minimum(), ui->orderCepstrum->maximum());
    m_orderFilterBanks = storedInt(s, SettingsKeys::ProcessingOrderFilterBanks, 30,
                                   ui->orderFilterBanks->minimum(), ui->orderFilterBanks->maximum());

    ui->spectrogramMethod->setCurrentIndex(m_fftMethod);
    // Pushes the stored size into the spin box and raises it if it is shorter than the window.
    samplesFFTChanged(m_fftSamples);
    ui->orderLPC->setValue(m_orderLPC);
    ui->orderCepstrum->setValue(m_orderCepstrum);
    ui->orderFilterBanks->setValue(m_orderFilterBanks);
}

void ProcessSettingsDialog::save()
{
    // The FFT size typed may have been checked against a shorter window time
    // than the one now saved: check it against that one.
    samplesFFTChanged(ui->samplesFFT->value());
    {
        // The block closes this manager after sync and before readSettings opens another.
        SettingsManager manager;
        QSettings *s = manager.settings();
        // A list with no current item keeps what the store holds.
        const auto writeIndex = [s](const char *key, const QComboBox *combo) {
            if (combo->currentIndex() >= 0)
                s->setValue(key, combo->currentIndex());
        };
        s->setValue(SettingsKeys::ProcessingCurrentTab, ui->tabWidget->currentIndex());
        s->setValue(SettingsKeys::ProcessingDcFilter, ui->useDC->isChecked());
        s->setValue(SettingsKeys::ProcessingPreEmphasisFilter, ui->usePreEnphasis->isChecked());
        writeIndex(SettingsKeys::ProcessingWindow, ui->windowComboBox);
        s->setValue(SettingsKeys::ProcessingWindowTime, ui->windowTime->value());
        s->setValue(SettingsKeys::ProcessingWindowShiftTime, ui->windowShift->value());
        s->setValue(SettingsKeys::ProcessingBufferTime, ui->bufferTime->value());
        writeIndex(SettingsKeys::ProcessingShortTimeMethod, ui->shortTimeMethodCombobox);
        writeIndex(SettingsKeys::ProcessingPitchMethod, ui->pitchMethodCombobox);
        s->setValue(SettingsKeys::ProcessingPitchMin, ui->minPitch->value());
        s->setValue(SettingsKeys::ProcessingPitchMax, ui->maxPitch->value());
        writeIndex(SettingsKeys::ProcessingFftMethod, ui->spectrogramMethod);
        // What the spin box shows; the read-back raises it again if needed.
        s->setValue(SettingsKeys::ProcessingFftSamples, ui->samplesFFT->value());
        s->setValue(SettingsKeys::ProcessingOrderLpc, ui->orderLPC->value());
        s->setValue(SettingsKeys::ProcessingOrderCepstrum, ui->orderCepstrum->value());
        s->setValue(SettingsKeys::ProcessingOrderFilterBanks, ui->orderFilterBanks->value());
        manager.sync();
    }
    // Reading back refreshes the fields with the values as stored and bounded, and then the dialog
    // closes accepted.
    readSettings();
    accept();
}

void ProcessSettingsDialog::restore()
{
    {
        // The tab is not written here, so readSettings returns to the tab last saved.
        SettingsManager manager;
        QSettings *s = manager.settings();
        s->setValue(SettingsKeys::ProcessingDcFilter, true);
        s->setValue(SettingsKeys::ProcessingPreEmphasisFilter, true);
        // Item 0 of the window list, Hamming.
        s->setValue(SettingsKeys::ProcessingWindow, 0);
        s->setValue(SettingsKeys::ProcessingWindowTime, 0.04);
        s->setValue(SettingsKeys::ProcessingWindowShiftTime, 0.02);
        s->setValue(SettingsKeys::ProcessingBufferTime, 5);
        s->setValue(SettingsKeys::ProcessingShortTimeMethod, 0);
        // Index 0 of the pitch list, ACF.
        s->setValue(SettingsKeys::ProcessingPitchMethod, 0);
        s->setValue(SettingsKeys::ProcessingPitchMin, 100);
        s->setValue(SettingsKeys::ProcessingPitchMax, 500);
        s->setValue(SettingsKeys::ProcessingFftMethod, 0);
        // 512 is checked against the window on read-back and raised if the window needs more.
        s->setValue(SettingsKeys::ProcessingFftSamples, 512);
        s->setValue(SettingsKeys::ProcessingOrderLpc, 13);
        s->setValue(SettingsKeys::ProcessingOrderCepstrum, kOrderCepstrumRestored);
        s->setValue(SettingsKeys::ProcessingOrderFilterBanks, 30);
        manager.sync();
    }
    // The dialog stays open with the defaults shown.
    readSettings();
}
