/*
 * A list view that writes a centred notice on its viewport while it has no entries to show.
 */
#include "app/folderlistview.h"

#include <QFont>
#include <QPainter>

FolderListView::FolderListView(QWidget *parent) : QListView(parent) {}

int FolderListView::itemCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

void FolderListView::paintEvent(QPaintEvent *e)
{
    if (itemCount() == 0) {
        QPainter painter(viewport());
        painter.setPen(QColor(Qt::black));
        painter.setFont(QFont());
        painter.drawText(viewport()->rect(), Qt::AlignCenter,
                         QStringLiteral("No supported files founded"));
    }
    // The base paint still runs after the notice, for an empty list too.
    QListView::paintEvent(e);
}
