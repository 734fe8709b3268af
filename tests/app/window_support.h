#pragma once
// Shared by the window tests and their helper process.

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QString>
#include <QStringList>

#include "tests/support/store.h"
#include "tests/support/waitfor.h"
#include "tests/support/wavbuilder.h"

namespace windowtest {

using testsupport::waitFor;

using testsupport::clearStore;
using testsupport::rawStore;

// True when the icon shows the picture at `path`.
inline bool showsIcon(const QIcon &icon, const QString &path)
{
    const QImage expected = QIcon(path).pixmap(32, 32).toImage();
    return !expected.isNull() && icon.pixmap(32, 32).toImage() == expected;
}

// The titles of the menu bar's menus, in order.
inline QStringList menuTitles(const QMenuBar *bar)
{
    QStringList titles;
    for (QAction *a : bar->actions())
        titles << a->text();
    return titles;
}

} // namespace windowtest
