#pragma once

#include <QDialog>

namespace Ui {
class ProcessSettingsDialog;
}

// The analysis chain's parameters. The getters return what the last read of
// the store gave, every number within its editor's range; the FFT size is
// kept at least as large as the window time shown, in samples. (An unsaved
// edit may leave the stored window longer: the analysis raises the FFT size
// to its frame itself.)
class ProcessSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProcessSettingsDialog(const int &sampleRate, QWidget *parent = nullptr);
    ~ProcessSettingsDialog() override;

    // Runs the window-length check at once: a getter read afterwards already
    // holds any raise of the FFT size that the new rate causes.
    void setSampleRate(int rate);

    int shortTimeMethod() const { return m_shortTimeMethod; }
    // Offered; the analysis applies both filters always.
    bool activeDCFilter() const { return m_activeDCFilter; }
    bool activePreEmphasisFilter() const { return m_activePreEmphasisFilter; }
    int currentWindow() const { return m_currentWindow; }
    double windowTime() const { return m_windowTime; }
    double windowShiftTime() const { return m_windowShiftTime; }
    int bufferTime() const { return m_bufferTime; }
    int pitchMethod() const { return m_pitchMethod; }
    int pitchMin() const { return m_pitchMin; }
    int pitchMax() const { return m_pitchMax; }
    int fftMethod() const { return m_fftMethod; }
    // Any whole number from 1 up, above 4096 when the window is longer.
    int fftSamples() const { return m_fftSamples; }
    int orderLPC() const { return m_orderLPC; }
    int orderCepstrum() const { return m_orderCepstrum; }
    int orderFilterBanks() const { return m_orderFilterBanks; }

private slots:
    void restore();
    void save();
    void showWindow();
    void samplesFFTChanged(int value);
    void windowTimeChanged(double value);
    void setPitchMethod(int value);
    void setFFTMethod(int value);

private:
    void readSettings();
    // The window length in samples that the FFT size must reach for the
    // given window time at the current rate.
    int windowSamples(double windowTime) const;
    void raiseFftSamples(int windowSamples);
    void showInfo(int windowSamples, bool raised);

    Ui::ProcessSettingsDialog *ui;
    bool m_activeDCFilter = true;
    bool m_activePreEmphasisFilter = true;
    int m_currentWindow = 0;
    double m_windowTime = 0.04;
    double m_windowShiftTime = 0.02;
    int m_bufferTime = 5;
    int m_shortTimeMethod = 0;
    int m_pitchMethod = 0;
    int m_pitchMin = 100;
    int m_pitchMax = 500;
    int m_fftMethod = 0;
    int m_fftSamples = 512;
    int m_orderLPC = 13;
    int m_orderCepstrum = 15;
    int m_orderFilterBanks = 30;
    int m_sampleRate;
};
