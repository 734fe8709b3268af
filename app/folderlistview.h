#pragma once

#include <QListView>

// The browser's list: a plain list view that says so when the folder it
// shows holds nothing it can list.
class FolderListView : public QListView
{
    Q_OBJECT
public:
    explicit FolderListView(QWidget *parent = nullptr);

    // Entries under the root index; 0 without a model.
    int itemCount() const;

protected slots:
    void paintEvent(QPaintEvent *e) override;
};
