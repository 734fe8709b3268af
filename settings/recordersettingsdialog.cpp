#include "settings/recordersettingsdialog.h"

#include "settings/recorderdefaults.h"
#include "settings/samplerates.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"
#include "ui_recordersettingsdialog.h"

#include <QAudioRecorder>
#include <QFileDialog>
#include <QSettings>

namespace {

// A recorder made for the one question: a new one lists the devices there are
// now, not those there were when an older one was made.
RecorderBackendLists askAudioBackend()
{
    const QAudioRecorder recorder;
    return queryRecorderBackend(recorder);
}

} // namespace

RecorderSettingsDialog::RecorderSettingsDialog(QWidget *parent)
    : RecorderSettingsDialog(BackendQuery(askAudioBackend), parent)
{
}

RecorderSettingsDialog::RecorderSettingsDialog(const RecorderBackendLists &lists, QWidget *parent)
    : RecorderSettingsDialog(BackendQuery([lists] { return lists; }), parent)
{
}

RecorderSettingsDialog::RecorderSettingsDialog(BackendQuery query, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::RecorderSettingsDialog)
    , m_query(std::move(query))
{
    setUpForm();
    m_lists = m_query();
    fillSupportedValues();
    readSettings();
}

RecorderSettingsDialog::~RecorderSettingsDialog()
{
    delete ui;
}

void RecorderSettingsDialog::setUpForm()
{
    ui->setupUi(this);
    // A path is shown as it is, never read as markup.
    ui->folderText->setAcceptRichText(false);
    // One line of text must fit the field's 25 pixels.
    ui->folderText->document()->setDocumentMargin(1);
    connect(ui->restoreButton, &QPushButton::clicked, this, &RecorderSettingsDialog::restore);
    connect(ui->closeButton, &QPushButton::clicked, this, &RecorderSettingsDialog::reject);
    connect(ui->saveButton, &QPushButton::clicked, this, &RecorderSettingsDialog::save);
    connect(ui->folderButton, &QToolButton::clicked, this, &RecorderSettingsDialog::changeFolder);
}

void RecorderSettingsDialog::fillSupportedValues()
{
    ui->deviceComboBox->clear();
    ui->codecComboBox->clear();
    ui->containerComboBox->clear();
    ui->sampleRateComboBox->clear();
    for (const QString &device : m_lists.devices)
        ui->deviceComboBox->addItem(device, device);
    for (const QString &codec : m_lists.codecs)
        ui->codecComboBox->addItem(codec, codec);
    for (const QString &container : m_lists.containers)
        ui->containerComboBox->addItem(container, container);
    for (int rate : offeredSampleRates(m_lists.sampleRates))
        ui->sampleRateComboBox->addItem(QString::number(rate), rate);
}

void RecorderSettingsDialog::readSettings()
{
    const RecorderDefaults defaults =
        recorderDefaults(m_lists.devices, m_lists.codecs, m_lists.containers, m_lists.sampleRates);
    SettingsManager manager;
    const QSettings *s = manager.settings();
    const QString device = s->value(SettingsKeys::RecorderDevice, defaults.device).toString();
    const QString codec = s->value(SettingsKeys::RecorderCodec, defaults.codec).toString();
    const QString container = s->value(SettingsKeys::RecorderContainer, defaults.container).toString();
    int sampleRate = s->value(SettingsKeys::RecorderSampleRate, defaults.sampleRate).toInt();
    // A rate the studio cannot record (the recorder refuses it) is not kept
    // by Save: the default is offered in its place.
    if (!isSupportedSampleRate(sampleRate))
        sampleRate = defaults.sampleRate;
    const QString folder = s->value(SettingsKeys::RecorderFolder, defaultRecordingPath()).toString();

    // A stored value the back end does not list leaves its list without a
    // current item; Save then keeps the stored value.
    ui->deviceComboBox->setCurrentIndex(ui->deviceComboBox->findText(device));
    ui->codecComboBox->setCurrentIndex(ui->codecComboBox->findText(codec));
    ui->containerComboBox->setCurrentIndex(ui->containerComboBox->findText(container));
    ui->sampleRateComboBox->setCurrentIndex(ui->sampleRateComboBox->findText(QString::number(sampleRate)));

    ui->folderText->setPlainText(folder);
    ui->folderText->setMinimumWidth(ui->folderText->minimumSizeHint().width());
    setMinimumWidth(ui->folderText->minimumSizeHint().width());
}

void RecorderSettingsDialog::save()
{
    {
        SettingsManager manager;
        QSettings *s = manager.settings();
        // A list without a current item (a device briefly absent, say) must
        // not erase the user's choice, and a rate of 0 is never stored.
        const auto writeText = [s](const char *key, const QComboBox *combo) {
            if (combo->currentIndex() >= 0 && !combo->currentText().isEmpty())
                s->setValue(key, combo->currentText());
        };
        writeText(SettingsKeys::RecorderDevice, ui->deviceComboBox);
        writeText(SettingsKeys::RecorderCodec, ui->codecComboBox);
        writeText(SettingsKeys::RecorderContainer, ui->containerComboBox);
        const int rate = ui->sampleRateComboBox->currentData(Qt::UserRole).toInt();
        if (ui->sampleRateComboBox->currentIndex() >= 0 && rate > 0)
            s->setValue(SettingsKeys::RecorderSampleRate, rate);
        const QString folder = ui->folderText->toPlainText();
        if (!folder.isEmpty())
            s->setValue(SettingsKeys::RecorderFolder, folder);
        manager.sync();
    }
    accept();
}

void RecorderSettingsDialog::restore()
{
    // The defaults are the first entries of what the back end lists now, and
    // the lists offered must hold them.
    m_lists = m_query();
    fillSupportedValues();
    const RecorderDefaults defaults =
        recorderDefaults(m_lists.devices, m_lists.codecs, m_lists.containers, m_lists.sampleRates);
    {
        SettingsManager manager;
        QSettings *s = manager.settings();
        // With nothing listed there is no default to restore: the stored
        // choice stays.
        if (!defaults.device.isEmpty())
            s->setValue(SettingsKeys::RecorderDevice, defaults.device);
        if (!defaults.codec.isEmpty())
            s->setValue(SettingsKeys::RecorderCodec, defaults.codec);
        if (!defaults.container.isEmpty())
            s->setValue(SettingsKeys::RecorderContainer, defaults.container);
        if (defaults.sampleRate > 0)
            s->setValue(SettingsKeys::RecorderSampleRate, defaults.sampleRate);
        s->setValue(SettingsKeys::RecorderFolder, defaultRecordingPath());
        manager.sync();
    }
    readSettings();
}

void RecorderSettingsDialog::changeFolder()
{
    const QString file = QFileDialog::getSaveFileName(this, tr("Guardar archivo"), QStringLiteral("."),
                                                      tr("WAVFiles (*.wav)\n"));
    if (file.isEmpty())
        return;
    ui->folderText->clear();
    ui->folderText->setPlainText(file);
}
