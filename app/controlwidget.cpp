/*
 * Sets up the voicing dials and the compression slider from the form, fixes their ranges, and
 * keeps each dial's value label in step through one shared slot.
 */
#include "app/controlwidget.h"

#include "ui_controlwidget.h"

ControlWidget::ControlWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ControlWidget)
{
    ui->setupUi(this);
    ui->compressionFactor->setRange(-100, 100);
    ui->compressionFactor->setValue(0);
    ui->pitchTolerance->setRange(0, 100);
    ui->pitchLevel->setRange(-90, 30);
    connect(ui->pitchLevel, &QDial::valueChanged, this, &ControlWidget::setLabel);
    connect(ui->pitchTolerance, &QDial::valueChanged, this, &ControlWidget::setLabel);
}

ControlWidget::~ControlWidget()
{
    delete ui;
}

QDial *ControlWidget::pitchLevel() const
{
    return ui->pitchLevel;
}

QDial *ControlWidget::pitchTolerance() const
{
    return ui->pitchTolerance;
}

QSlider *ControlWidget::compressionFactor() const
{
    return ui->compressionFactor;
}

void ControlWidget::setLabel(int label)
{
    // One slot serves both dials and tells them apart by sender; any sender other than the level
    // dial, none included, updates the tolerance label.
    if (sender() == ui->pitchLevel)
        ui->levelValue->setText(QStringLiteral("%1 dB").arg(label));
    else
        ui->toleranceValue->setText(QStringLiteral("%1 %").arg(label));
}
