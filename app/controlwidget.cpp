#include "app/controlwidget.h"

#include <QDial>
#include <QGridLayout>
#include <QSlider>

ControlWidget::ControlWidget(QWidget *parent)
    : QWidget(parent)
    , m_pitchLevel(new QDial(this))
    , m_pitchTolerance(new QDial(this))
    , m_compressionFactor(new QSlider(Qt::Horizontal, this))
{
    m_pitchLevel->setObjectName(QStringLiteral("pitchLevel"));
    m_pitchTolerance->setObjectName(QStringLiteral("pitchTolerance"));
    m_compressionFactor->setObjectName(QStringLiteral("compressionFactor"));
    m_compressionFactor->setRange(-100, 100);
    m_compressionFactor->setPageStep(1);
    m_pitchTolerance->setRange(0, 100);
    m_pitchTolerance->setPageStep(10);
    m_pitchLevel->setRange(-90, 30);
    auto *grid = new QGridLayout(this);
    grid->addWidget(m_pitchLevel, 0, 0);
    grid->addWidget(m_pitchTolerance, 0, 1);
    grid->addWidget(m_compressionFactor, 1, 0, 1, 2);
}

ControlWidget::~ControlWidget() = default;
