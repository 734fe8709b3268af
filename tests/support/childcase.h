#pragma once
// Cases that need another environment (no sound server, a source that never
// delivers, a process killed or left mid-way) run in a child process: the
// test program runs itself again, filtered to that one case, with a marker
// in its environment. Outside such a child those cases skip.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

// Holds the name of the case a child runs.
constexpr char kChildCaseVariable[] = "QUELVO_CHILD_CASE";

// The fixture of cases that run only as a child of another test.
class ChildCase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kChildCaseVariable))
            GTEST_SKIP() << "runs only as a child of another test";
    }
};

// `env` with the marker of the case `name`.
inline QProcessEnvironment childCaseEnvironment(const QString &name,
                                                QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    env.insert(QString::fromLatin1(kChildCaseVariable), name);
    return env;
}

// The arguments that run `suite.name` alone.
inline QStringList childCaseArguments(const QString &suite, const QString &name)
{
    return {QStringLiteral("--gtest_filter=%1.%2").arg(suite, name)};
}

// Starts this program again as a child that runs `suite.name` with `env`.
inline void startChildCase(QProcess &child, const QString &suite, const QString &name,
                           const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    child.setProcessEnvironment(childCaseEnvironment(name, env));
    child.start(QCoreApplication::applicationFilePath(), childCaseArguments(suite, name));
}

} // namespace testsupport
