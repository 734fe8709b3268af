// The drivers keep their bounds: a dialog that is answered and stays, one
// that never shows and one that shows too late each fail the test, named,
// and are closed, so the code that opened them returns.
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/dialog_driver.h"

namespace {

// What a run gave, and the failures it reported, caught instead of failing
// this test.
struct Outcome {
    int result = -1;
    std::vector<std::string> failures;
};

// Runs `run` with failures on this thread caught in `results` instead of failing the current test,
// then trims each message to its bare text. A leading "Failed\n" and any trailing "Google Test
// trace:" section go. So "Failed\nno entry \"Paste\"…\nGoogle Test trace:\n…" becomes "no entry
// \"Paste\"…".
Outcome outcomeOf(const std::function<int()> &run)
{
    ::testing::TestPartResultArray results;
    Outcome outcome;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // The catcher's scope ends before `results` is read, so failures after `run` returns count
        // against the enclosing test again.
        outcome.result = run();
    }
    for (int i = 0; i < results.size(); ++i) {
        std::string m = results.GetTestPartResult(i).message();
        const std::string prefix = "Failed\n";
        if (m.compare(0, prefix.size(), prefix) == 0)
            m.erase(0, prefix.size());
        // SCOPED_TRACE in the menu test appends this section; without trimming, those messages
        // would never equal the expected text.
        const std::size_t trace = m.find("\nGoogle Test trace:");
        if (trace != std::string::npos)
            m.erase(trace);
        outcome.failures.push_back(m);
    }
    return outcome;
}

using Failures = std::vector<std::string>;

TEST(DialogDriverTest, ADialogAnsweredButLeftOpenFailsNamedAndIsClosed)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Stays"));
    const Outcome o = outcomeOf([&] {
        // Declared inside `run`, so anything the driver reports up to its destruction falls within
        // the catcher. The 200 here is the 200 ms named in the expected message.
        WhenActive<QDialog> ignore([](QDialog *) {}, 5000, 200);
        return dialog.exec();
    });
    EXPECT_EQ(o.result, QDialog::Rejected);
    EXPECT_EQ(o.failures, Failures{"QDialog \"Stays\" was still open 200 ms after it was answered: closed"});
}

TEST(DialogDriverTest, ADialogThatNeverShowsFailsAndWhatShowedInsteadIsClosed)
{
    QDialog other;
    other.setWindowTitle(QStringLiteral("Another"));
    // Starts true, so the EXPECT_FALSE below passes only if `files.seen()` really returned false.
    bool seen = true;
    const Outcome o = outcomeOf([&] {
        // A plain QDialog shows instead of the awaited QFileDialog. The expected message shows
        // that the driver closes whatever showed, so `exec()` returns.
        WhenActive<QFileDialog> files([](QFileDialog *d) { d->reject(); }, 200);
        const int result = other.exec();
        seen = files.seen();
        return result;
    });
    EXPECT_FALSE(seen);
    EXPECT_EQ(o.result, QDialog::Rejected);
    EXPECT_EQ(o.failures, Failures{"no QFileDialog showed within 200 ms; closed QDialog \"Another\" instead"});
}

TEST(DialogDriverTest, ADialogThatShowsAfterItsBoundIsClosedAtOnce)
{
    QDialog late;
    late.setWindowTitle(QStringLiteral("Late"));
    const Outcome o = outcomeOf([&] {
        // The 100 ms bound passes inside the 300 ms wait below, before the dialog exists. Both
        // failures arrive in order: first the bound, then the late dialog.
        WhenShown<QDialog> answer([](QDialog *d) { d->accept(); }, 100);
        // Never true, so the event loop runs for the whole 300 ms.
        testsupport::waitFor([] { return false; }, 300);
        return late.exec();
    });
    // Rejected, not Accepted, shows the `accept()` answer never ran on the late dialog.
    EXPECT_EQ(o.result, QDialog::Rejected) << "never answered";
    EXPECT_EQ(o.failures,
              (Failures{"no QDialog showed within 100 ms", "QDialog \"Late\" showed after its bound: closed"}));
}

TEST(DialogDriverTest, MenusLeftOpenOrLackingTheEntryAreClosedAndNamedByTheirEntries)
{
    struct Case {
        const char *why;
        std::function<void(QMenu *)> answer;
        const char *failure;
    } cases[] = {
        {"left open", [](QMenu *) {}, "QMenu [Copy, Export] was still open 200 ms after it was answered: closed"},
        {"no such entry", [](QMenu *m) { chooseInMenu(m, QStringLiteral("Paste")); },
         "no entry \"Paste\" in QMenu [Copy, Export]"},
    };
    // A fresh menu for each case. The SCOPED_TRACE text is stripped by `outcomeOf`, so the failure
    // compares bare.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QMenu menu;
        menu.addAction(QStringLiteral("Copy"));
        menu.addAction(QStringLiteral("Export"));
        const Outcome o = outcomeOf([&] {
            WhenActive<QMenu> driver(c.answer, 5000, 200);
            // `QMenu::exec` returns the chosen action or null, mapped to 1 or 0 so the result fits
            // `Outcome`.
            return menu.exec(QPoint(10, 10)) ? 1 : 0;
        });
        EXPECT_EQ(o.result, 0) << "an entry was chosen";
        EXPECT_EQ(o.failures, Failures{c.failure});
    }
}

TEST(DialogDriverTest, ExecDrivenRejectsADialogStillOpenAfterItsBound)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Forgotten"));
    // The driving function does nothing, so the dialog is still open when the 200 ms bound ends.
    const Outcome o = outcomeOf([&] { return execDriven(dialog, [] {}, 200); });
    EXPECT_EQ(o.result, QDialog::Rejected);
    EXPECT_EQ(o.failures, Failures{"QDialog \"Forgotten\" still open after 200 ms: closed"});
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
    // Qt's widget dialog, so the name field exists as a child that `findChild` can reach by object
    // name.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    bool focused = false;
    WhenActive<QFileDialog> answer([&](QFileDialog *d) {
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // An ASSERT inside the lambda leaves only the lambda; `focused` stays false and fails the
        // test below.
        ASSERT_NE(name, nullptr);
        name->setFocus();
        // Focus lands only in the active window, so the dialog is made active before waiting for
        // it.
        QApplication::setActiveWindow(d);
        testsupport::waitFor([&] { return name->hasFocus(); }, 5000);
        // Recorded so the test can tell a passing answer from a race that was never set up.
        focused = name->hasFocus();
        answerFileDialog(d, dir.filePath(QStringLiteral("chosen.png")));
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(answer.seen());
    EXPECT_TRUE(focused) << "the race was not set up";
    ASSERT_EQ(dialog.selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(dialog.selectedFiles()[0]).fileName(), QStringLiteral("chosen.png"));
    // Canonical paths on both sides, so a link in the temporary folder's path does not make one
    // folder look like two.
    EXPECT_EQ(QDir(QFileInfo(dialog.selectedFiles()[0]).absolutePath()).canonicalPath(),
              QDir(dir.path()).canonicalPath());
}

} // namespace
