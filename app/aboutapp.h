#pragma once

#include <QDialog>

namespace Ui {
class AboutApp;
}

// The Help menu's about box: the program's icon, title, description and
// platforms. It has no behaviour beyond its form.
class AboutApp : public QDialog
{
    Q_OBJECT

public:
    explicit AboutApp(QWidget *parent = nullptr);
    ~AboutApp() override;

private:
    Ui::AboutApp *ui;
};
