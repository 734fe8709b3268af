#pragma once

#include <QWidget>

class QDial;
class QSlider;

// Temporary stand-in until the folder browser lands: the two dials and the
// compression slider with their final ranges.
class ControlWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ControlWidget(QWidget *parent = nullptr);
    ~ControlWidget() override;

    QDial *pitchLevel() const { return m_pitchLevel; }
    QDial *pitchTolerance() const { return m_pitchTolerance; }
    QSlider *compressionFactor() const { return m_compressionFactor; }

private:
    QDial *m_pitchLevel;
    QDial *m_pitchTolerance;
    QSlider *m_compressionFactor;
};
