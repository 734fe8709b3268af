/*
 * Tests FolderListView: its item count follows the rows under the current root index, and it
 * paints a notice across its middle only when that root has no entries. The first test uses an
 * in-memory tree model. The second lists real temporary folders through a QFileSystemModel. It
 * waits for the model's background load before counting, then grabs the viewport to look for dark
 * pixels.
 */
#include "app/folderlistview.h"

#include <QDir>
#include <QFileSystemModel>
#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Dark pixels in the horizontal band through the middle of the viewport.
int darkPixelsInMiddle(FolderListView &view)
{
    // Counts pixels with gray below 80 in a 13-row band, mid-6 to mid+6, across the whole width of
    // the grabbed viewport.
    const QImage image = view.viewport()->grab().toImage();
    const int mid = image.height() / 2;
    int dark = 0;
    for (int y = mid - 6; y <= mid + 6; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 80)
                ++dark;
    return dark;
}

TEST(FolderListView, ItemCountFollowsTheRootIndex)
{
    FolderListView view;
    EXPECT_EQ(view.itemCount(), 0) << "no model";
    QStandardItemModel model;
    model.appendRow(new QStandardItem("a"));
    model.appendRow(new QStandardItem("b"));
    model.item(0)->appendRow(new QStandardItem("a1"));
    view.setModel(&model);
    EXPECT_EQ(view.itemCount(), 2);
    view.setRootIndex(model.index(0, 0));
    // Row "a" has the one child a1, so rooting at it gives 1; "b" has no children, giving 0.
    EXPECT_EQ(view.itemCount(), 1);
    view.setRootIndex(model.index(1, 0));
    EXPECT_EQ(view.itemCount(), 0);
}

TEST(FolderListView, NoticeOnlyInAnEmptyFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("empty"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("full/sub"));

    QFileSystemModel model;
    model.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    FolderListView view;
    view.setModel(&model);
    view.resize(240, 200);
    // Pale palette and a huge font: the notice stays black in the default font.
    QPalette pal = view.palette();
    // With white entry text, the one entry of "full" adds no dark pixels to the band, so 0 there
    // and more than 20 in "empty" can only come from the notice.
    pal.setColor(QPalette::Text, Qt::white);
    view.setPalette(pal);

    struct Case {
        const char *folder;
        bool notice;
    };
    for (const Case &c : {Case{"empty", true}, Case{"full", false}}) {
        SCOPED_TRACE(c.folder);
        const QString path = dir.filePath(c.folder);
        QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
        view.setRootIndex(model.setRootPath(path));
        // A bound only: the model lists the folder on a thread of its own.
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(30000));
        // "full" holds only the folder "sub", hence 1.
        EXPECT_EQ(view.itemCount(), c.notice ? 0 : 1);
        if (c.notice)
            EXPECT_GT(darkPixelsInMiddle(view), 20) << "the notice is painted across the middle";
        else
            EXPECT_EQ(darkPixelsInMiddle(view), 0);
    }
}

} // namespace
