/*
 * Declares the chart dialog: getters over fields that readSettings fills, private slots wired to
 * its widgets, and the generated form it owns through ui.
 */
#pragma once

#include <QDialog>
#include <QString>

class QSlider;

namespace Ui {
class ChartSettingsDialog;
}

// How the energy, pitch and spectrogram charts look. The values last read
// from the store are handed out through the getters; the compression factor
// alone follows its slider live.
class ChartSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ChartSettingsDialog(QWidget *parent = nullptr);
    ~ChartSettingsDialog() override;

    // The compression slider itself, for callers that follow its value while it moves.
    QSlider *muLawSlider() const;
    // The getters return the values last read from the store, not what the widgets show; muLaw
    // alone also follows the slider.
    int muLaw() const { return m_muLaw; }
    int spectrogramColorMap() const { return m_spectrogramColorMap; }
    bool spectrogramXAxis() const { return m_spectrogramXAxis; }
    bool spectrogramYAxis() const { return m_spectrogramYAxis; }
    bool energyXAxis() const { return m_energyXAxis; }
    bool energyYAxis() const { return m_energyYAxis; }
    bool energyXGrid() const { return m_energyXGrid; }
    bool energyYGrid() const { return m_energyYGrid; }
    bool pitchXAxis() const { return m_pitchXAxis; }
    bool pitchYAxis() const { return m_pitchYAxis; }
    bool pitchXGrid() const { return m_pitchXGrid; }
    bool pitchYGrid() const { return m_pitchYGrid; }
    QString energyLineColor() const { return m_energyLineColor; }
    QString pitchLineColor() const { return m_pitchLineColor; }
    int energyLineWidth() const { return m_energyLineWidth; }
    int pitchLineWidth() const { return m_pitchLineWidth; }

private slots:
    void restore();
    void save();
    void changeColor();
    void showColorMap(int index);
    void muLawValueChanged(int currentValue);

private:
    void readSettings();

    // Created in the constructor and deleted in the destructor.
    Ui::ChartSettingsDialog *ui;
    // The numeric and flag initial values match the defaults that readSettings uses for missing
    // keys.
    int m_energyLineWidth = 1;
    // Colour names as text; readSettings always leaves a valid name here, falling back to black.
    QString m_energyLineColor;
    bool m_energyXAxis = false;
    bool m_energyYAxis = false;
    bool m_energyXGrid = true;
    bool m_energyYGrid = true;
    int m_pitchLineWidth = 1;
    QString m_pitchLineColor;
    bool m_pitchXAxis = false;
    bool m_pitchYAxis = false;
    bool m_pitchXGrid = true;
    bool m_pitchYGrid = true;
    // An index into the colour-map list.
    int m_spectrogramColorMap = 0;
    bool m_spectrogramXAxis = true;
    bool m_spectrogramYAxis = true;
    int m_muLaw = 0;
};
