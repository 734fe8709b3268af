// The drivers keep their bounds: a dialog that is answered and stays, one
// that never shows and one that shows too late each fail the test, named,
// and are closed, so the code that opened them returns.
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dialog_driver.h"

namespace {

// The failures that `run` reports, caught instead of failing this test.
template <typename F>
std::vector<std::string> failuresOf(F run)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        run();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

bool mentions(const std::vector<std::string> &messages, const std::string &a, const std::string &b)
{
    for (const std::string &m : messages)
        if (m.find(a) != std::string::npos && m.find(b) != std::string::npos)
            return true;
    return false;
}

TEST(DialogDriverTest, ADialogAnsweredButLeftOpenFailsNamedAndIsClosed)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Stays"));
    int result = -1;
    const auto failures = failuresOf([&] {
        WhenActive<QDialog> ignore([](QDialog *) {}, 5000, 200);
        result = dialog.exec();
        EXPECT_TRUE(ignore.seen());
    });
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(mentions(failures, "QDialog \"Stays\"", "still open 200 ms after it was answered"));
}

TEST(DialogDriverTest, ADialogThatNeverShowsFailsAndWhatShowedInsteadIsClosed)
{
    QDialog other;
    other.setWindowTitle(QStringLiteral("Another"));
    int result = -1;
    const auto failures = failuresOf([&] {
        WhenActive<QFileDialog> files([](QFileDialog *d) { d->reject(); }, 200);
        result = other.exec();
        EXPECT_FALSE(files.seen());
    });
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(mentions(failures, "no QFileDialog showed within 200 ms", "closed QDialog \"Another\""));
}

TEST(DialogDriverTest, ADialogThatShowsAfterItsBoundIsClosedAtOnce)
{
    QDialog late;
    late.setWindowTitle(QStringLiteral("Late"));
    int result = -1;
    const auto failures = failuresOf([&] {
        WhenShown<QDialog> answer([](QDialog *d) { d->accept(); }, 100);
        testsupport::waitFor([] { return false; }, 300);
        result = late.exec();
    });
    EXPECT_EQ(result, QDialog::Rejected) << "never answered";
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_TRUE(mentions(failures, "no QDialog showed within 100 ms", ""));
    EXPECT_TRUE(mentions(failures, "QDialog \"Late\"", "showed after its bound"));
}

TEST(DialogDriverTest, AMenuLeftOpenIsClosedAndNamedByItsEntries)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    menu.addAction(QStringLiteral("Export"));
    QAction *chosen = &*menu.actions().first();
    const auto failures = failuresOf([&] {
        WhenActive<QMenu> ignore([](QMenu *) {}, 5000, 200);
        chosen = menu.exec(QPoint(10, 10));
    });
    EXPECT_EQ(chosen, nullptr);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(mentions(failures, "QMenu [Copy, Export]", "still open"));
}

TEST(DialogDriverTest, ChoosingAMissingEntryFailsAndClosesTheMenu)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    QAction *chosen = &*menu.actions().first();
    const auto failures = failuresOf([&] {
        WhenActive<QMenu> pick([](QMenu *m) { chooseInMenu(m, QStringLiteral("Paste")); });
        chosen = menu.exec(QPoint(10, 10));
    });
    EXPECT_EQ(chosen, nullptr);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(mentions(failures, "no entry \"Paste\"", "QMenu [Copy]"));
}

TEST(DialogDriverTest, ExecDrivenRejectsADialogStillOpenAfterItsBound)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Forgotten"));
    int result = -1;
    const auto failures = failuresOf([&] { result = execDriven(dialog, [] {}, 200); });
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(mentions(failures, "QDialog \"Forgotten\" still open after 200 ms", ""));
}

// selectFile() leaves a focused name field as it is: the file dialog then
// holds only its folder, and accepting enters the folder. The answer types
// the name and accepts once the dialog names that file.
TEST(DialogDriverTest, AFileDialogAnswerHoldsWhileTheNameFieldHasTheFocus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QWidget owner;
    owner.show();
    QFileDialog dialog(&owner, QStringLiteral("Save as"), QStringLiteral("."));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    bool focused = false;
    WhenActive<QFileDialog> answer([&](QFileDialog *d) {
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        QApplication::setActiveWindow(d);
        testsupport::waitFor([&] { return name->hasFocus(); }, 5000);
        focused = name->hasFocus();
        answerFileDialog(d, dir.filePath(QStringLiteral("chosen.png")));
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(answer.seen());
    EXPECT_TRUE(focused) << "the race was not set up";
    ASSERT_EQ(dialog.selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(dialog.selectedFiles()[0]).fileName(), QStringLiteral("chosen.png"));
    EXPECT_EQ(QDir(QFileInfo(dialog.selectedFiles()[0]).absolutePath()).canonicalPath(),
              QDir(dir.path()).canonicalPath());
}

} // namespace
