#pragma once

#include <QWidget>

class QDial;
class QSlider;

namespace Ui {
class ControlWidget;
}

// The voicing dials (level in dB, tolerance in percent) with their value
// labels, and the spectrogram's compression slider. The main window reads
// and sets the controls through the accessors.
class ControlWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ControlWidget(QWidget *parent = nullptr);
    ~ControlWidget() override;

    QDial *pitchLevel() const;
    QDial *pitchTolerance() const;
    QSlider *compressionFactor() const;

private slots:
    void setLabel(int label);

private:
    Ui::ControlWidget *ui;
};
