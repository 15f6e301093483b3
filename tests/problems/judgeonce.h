#pragma once

#include "judge/judging.h"

#include <QTemporaryDir>
#include <QtTest>

#include <optional>

// Compiles a C source in work and judges it on problem, as the window does,
// with real gcc and the real interpreter; judging may be reused so that
// what it keeps between judgings is tested too.
inline Outcome judgeOnce(
    Judging &judging, const QTemporaryDir &work, const Problem &problem, const QByteArray &source)
{
    Outcome failed;
    failed.notJudged = NotJudged::RefusedInput;
    QFile file(work.filePath(QStringLiteral("main.c")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(source) < 0)
        return failed;
    file.close();
    std::optional<CompileResult> compiled;
    std::optional<Outcome> judged;
    QObject context;
    QObject::connect(&judging, &Judging::compiled, &context,
        [&](const CompileResult &result) { compiled = result; });
    QObject::connect(
        &judging, &Judging::judged, &context, [&](const Outcome &outcome) { judged = outcome; });

    CompileRequest compile;
    compile.buildDir = work.path();
    compile.compilerPath = QStringLiteral("/usr/bin/gcc");
    compile.flags = QStringLiteral("-std=c11");
    compile.sourceName = QStringLiteral("main.c");
    compile.exeName = QStringLiteral("main.exe");
    judging.compile(compile);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(compiled.has_value(), 60000); }();
    if (!compiled || !compiled->compiled) {
        qWarning().noquote() << (compiled ? compiled->logLines.join('\n') : QString());
        return failed;
    }

    RunRequest run;
    run.workDir = work.path();
    run.exePath = work.filePath(compile.exeName);
    run.problem = problem;
    run.resultName = QStringLiteral("result.txt");
    judging.judge(run);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(judged.has_value(), 180000); }();
    failed.notJudged = NotJudged::InterpreterFailed;
    return judged.value_or(failed);
}
