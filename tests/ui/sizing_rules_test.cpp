// SPDX-License-Identifier: MIT
// The sizing rules driven by a fake clock through the orders and delays in
// which window managers answer: every clear of the picture is followed by the
// end of a resize, echoes of the program's own sizes clear nothing, and the
// window ends with the size it really has.
#include "sizingrules.h"

#include <QTest>

#include <algorithm>
#include <vector>

namespace {

struct Step {
    enum Kind {
        ProgramSize,   // the program asks for an outer size
        ProgramMove,   // the program asks for a position, or shows the window
        Report,        // the window system reports a size
        ReportMove,    // the window system reports a move
        Answer,        // the window manager answers with nothing the window sees
        Maximise,      // the window has been maximised
        Ratio,         // the window is on a screen of another device-pixel ratio
        Press,         // the user holds the frame
        Release,       // the user lets go
    };
    qint64 at;
    Kind kind;
    QSize size = {};
};

struct Result {
    int resizes = 0;
    int exits = 0;
    int commands = 0;
    // Clears after the last end of a resize or command: a white picture for good.
    int clearsLeft = 0;
    QSize outer;
    bool settled = false;
};

// Plays the steps with the clock ticking every 25 ms, as the window's timer
// does, until three seconds after the last step.
Result play(QSize start, const std::vector<Step>& steps)
{
    SizingRules rules(start);
    Result result;
    bool held = false;
    const auto count = [&](const SizingRules::Outcome& outcome) {
        if (outcome.resized) {
            ++result.resizes;
            ++result.clearsLeft;
        }
        if (outcome.exitSizeMove || outcome.sysCommand)
            result.clearsLeft = 0;
        result.exits += outcome.exitSizeMove;
        result.commands += outcome.sysCommand ? 1 : 0;
    };
    const SizingRules::ButtonProbe probe = [&]() -> std::optional<bool> { return held; };
    auto next = steps.begin();
    const qint64 end = steps.back().at + 3000;
    for (qint64 now = 0; now <= end; now += 5) {
        for (; next != steps.end() && next->at <= now; ++next) {
            switch (next->kind) {
            case Step::ProgramSize: rules.programSetsBounds(next->size, now); break;
            case Step::ProgramMove: rules.programSetsBounds(std::nullopt, now); break;
            case Step::Report: count(rules.reported(next->size, now)); break;
            case Step::ReportMove: count(rules.reported(std::nullopt, now)); break;
            case Step::Answer: rules.windowManagerAnswered(now); break;
            case Step::Maximise: rules.stateToggled(SC_MAXIMIZE, now); break;
            case Step::Ratio: count(rules.pictureAreaChanged(now)); break;
            case Step::Press: held = true; break;
            case Step::Release: held = false; break;
            }
        }
        if (now % 25 == 0)
            count(rules.poll(now, probe));
    }
    result.settled = !rules.waiting();
    result.outer = rules.outer();
    return result;
}

using Steps = std::vector<Step>;
const QSize Stored(550, 550);
const QSize Large(700, 600);
const QSize Tile(1288, 1005);

// The preset "small picture" from a larger window: top, height, width.
Steps smallPreset(qint64 at)
{
    return {{at, Step::ProgramMove}, {at, Step::ProgramSize, {700, 550}}, {at, Step::ProgramSize, Stored}};
}

Steps operator+(Steps a, const Steps& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

Q_DECLARE_METATYPE(Steps)

class SizingRulesTest : public QObject {
    Q_OBJECT

private slots:
    void sequences_data()
    {
        QTest::addColumn<QSize>("start");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<int>("resizes");
        QTest::addColumn<int>("exits");
        QTest::addColumn<QSize>("outer");

        // Start-up: the program shows the window at its stored size.
        const Steps show{{0, Step::ProgramMove}};
        QTest::newRow("placed at once") << Stored << show + Steps{{10, Step::Answer}, {12, Step::ReportMove}}
                                        << 0 << 0 << Stored;
        QTest::newRow("placed after two seconds")
            << Stored << show + Steps{{2000, Step::Answer}, {2001, Step::ReportMove}, {2002, Step::Report, Stored}}
            << 0 << 0 << Stored;
        QTest::newRow("placed twice, the second time late")
            << Stored
            << show + Steps{{20, Step::Answer}, {21, Step::ReportMove}, {450, Step::Answer}, {900, Step::ReportMove}}
            << 0 << 0 << Stored;
        QTest::newRow("a tile at once") << Stored << show + Steps{{30, Step::Answer}, {31, Step::Report, Tile}} << 1
                                        << 1 << Tile;
        QTest::newRow("a tile after two seconds")
            << Stored << show + Steps{{2000, Step::Answer}, {2001, Step::Report, Tile}} << 1 << 1 << Tile;
        QTest::newRow("a frame added after the map shrinks the client")
            << Stored << show + Steps{{20, Step::Answer}, {800, Step::Answer}, {801, Step::Report, {548, 530}}} << 1
            << 1 << QSize(548, 530);
        QTest::newRow("no window manager: nothing answers")
            << Stored << show + Steps{{4000, Step::ReportMove}} << 0 << 1 << Stored;

        // The presets' setters, answered in any order and time.
        QTest::newRow("preset answered in order")
            << Large
            << smallPreset(0)
                   + Steps{{100, Step::Report, Large}, {150, Step::Report, {700, 550}}, {200, Step::Report, Stored}}
            << 0 << 0 << Stored;
        QTest::newRow("preset answered late and slowly")
            << Large
            << smallPreset(0)
                   + Steps{{1500, Step::Report, Large}, {1900, Step::Report, {700, 550}}, {2300, Step::Report, Stored}}
            << 0 << 0 << Stored;
        QTest::newRow("preset whose last answer is a stale size")
            << Large << smallPreset(0) + Steps{{100, Step::Report, Stored}, {200, Step::Report, {700, 550}}} << 1
            << 1 << QSize(700, 550);
        QTest::newRow("preset refused by a tiling window manager")
            << Tile << smallPreset(0) + Steps{{100, Step::Report, Tile}} << 1 << 1 << Tile;
        QTest::newRow("preset refused without an answer the window sees")
            << Tile << smallPreset(0) + Steps{{100, Step::Answer}, {101, Step::Report, Tile}} << 1 << 1 << Tile;
        QTest::newRow("preset, then a size of the window manager's own")
            << Large << smallPreset(0) + Steps{{100, Step::Report, Stored}, {150, Step::Report, {560, 540}}} << 1
            << 1 << QSize(560, 540);

        // The user.
        QTest::newRow("a drag held past the quiet time")
            << Stored
            << Steps{{5000, Step::Press},         {5010, Step::Report, {600, 580}}, {5100, Step::Report, {650, 610}},
                     {7000, Step::Release}}
            << 2 << 1 << QSize(650, 610);
        QTest::newRow("a drag back to the size it started from")
            << Stored << Steps{{5000, Step::Report, {600, 580}}, {5050, Step::Report, Stored}} << 2 << 1 << Stored;
        QTest::newRow("a move") << Stored << Steps{{5000, Step::ReportMove}, {5050, Step::ReportMove}} << 0 << 1
                                << Stored;
        QTest::newRow("a drag right after a preset")
            << Large << smallPreset(0) + Steps{{50, Step::Report, Stored}, {300, Step::Report, {620, 590}}} << 1 << 1
            << QSize(620, 590);
        QTest::newRow("another screen's ratio") << Stored << Steps{{5000, Step::Ratio}} << 1 << 1 << Stored;

        // A maximise ends as a command, not as a resize.
        QTest::newRow("maximise") << Stored << Steps{{5000, Step::Maximise}, {5040, Step::Report, Tile}} << 1 << 0
                                  << Tile;
    }

    void sequences()
    {
        QFETCH(QSize, start);
        QFETCH(Steps, steps);
        QFETCH(int, resizes);
        QFETCH(int, exits);
        QFETCH(QSize, outer);
        const Result result = play(start, steps);
        QCOMPARE(result.resizes, resizes);
        QCOMPARE(result.exits, exits);
        QCOMPARE(result.clearsLeft, 0);
        QCOMPARE(result.outer, outer);
        QVERIFY(result.settled);
    }

    // However the answers to the presets' setters are ordered and delayed,
    // the window ends with the size it was last reported, and no clear is
    // left without the end of a resize.
    void everyOrderOfAnswers()
    {
        const std::vector<QSize> answers{Large, {700, 550}, Stored};
        std::vector<int> order{0, 1, 2};
        do {
            for (const qint64 delay : {0, 100, 450, 700, 2500}) {
                Steps steps = smallPreset(0);
                for (size_t i = 0; i < order.size(); ++i)
                    steps.push_back({delay + 60 * static_cast<qint64>(i), Step::Report, answers[order[i]]});
                const Result result = play(Large, steps);
                const QSize last = answers[order.back()];
                QCOMPARE(result.outer, last);
                QCOMPARE(result.clearsLeft, 0);
                QVERIFY(result.settled);
                QCOMPARE(result.exits, result.resizes > 0 ? 1 : 0);
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }

    void grantedAStepShort_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("granted");
        QTest::addColumn<bool>("echo");
        QTest::newRow("ratio 1, exact") << 1.0 << QSize(550, 550) << true;
        QTest::newRow("ratio 1, a pixel short") << 1.0 << QSize(549, 550) << false;
        QTest::newRow("ratio 1.5, a logical pixel short") << 1.5 << QSize(549, 549) << true;
        QTest::newRow("ratio 1.5, two short") << 1.5 << QSize(548, 550) << false;
        QTest::newRow("ratio 2, a pixel short") << 2.0 << QSize(550, 549) << false;
    }

    void grantedAStepShort()
    {
        QFETCH(qreal, ratio);
        QFETCH(QSize, granted);
        QFETCH(bool, echo);
        SizingRules rules(Large);
        rules.setRatio(ratio);
        rules.programSetsBounds(Stored, 0);
        const SizingRules::Outcome outcome = rules.reported(granted, 50);
        QCOMPARE(!outcome.resized, echo);
        QCOMPARE(rules.outer(), echo ? Stored : granted);
        // Once the answers are over, a size granted a step short leaves nothing to wait for.
        if (echo) {
            rules.poll(50 + SizingRules::AnswerMilliseconds, [] { return std::optional<bool>(false); });
            QVERIFY(!rules.waiting());
        }
    }

    // Once the window manager has answered every request of a preset, a size
    // it kept (a tile) is the window's at once, and the preset draws it: no
    // resize of the window manager's own and no end of a resize follow.
    void answersComplete_data()
    {
        QTest::addColumn<QSize>("start");
        QTest::addColumn<QList<QSize>>("answers");
        QTest::addColumn<bool>("resized");
        QTest::addColumn<QSize>("outer");
        QTest::newRow("the tile kept") << Tile << QList<QSize>{Tile, Tile, Tile} << true << Tile;
        QTest::newRow("the sizes granted one after the other")
            << Large << QList<QSize>{Large, QSize(700, 550), Stored} << false << Stored;
        QTest::newRow("no answer the window saw") << Large << QList<QSize>{} << false << Stored;
    }

    void answersComplete()
    {
        QFETCH(QSize, start);
        QFETCH(QList<QSize>, answers);
        QFETCH(bool, resized);
        QFETCH(QSize, outer);
        SizingRules rules(start);
        for (const Step& step : smallPreset(0))
            rules.programSetsBounds(step.kind == Step::ProgramSize ? std::optional(step.size) : std::nullopt, 0);
        qint64 now = 10;
        for (const QSize& answer : answers)
            QVERIFY(!rules.reported(answer, now++).resized);
        QCOMPARE(rules.answersComplete().resized, resized);
        QCOMPARE(rules.outer(), outer);
        QVERIFY(!rules.waiting());
        for (; now < 4000; now += 25) {
            const SizingRules::Outcome later = rules.poll(now, [] { return std::optional<bool>(false); });
            QVERIFY(!later.resized && !later.exitSizeMove && !later.sysCommand);
        }
        QCOMPARE(rules.outer(), outer);
    }
};

QTEST_GUILESS_MAIN(SizingRulesTest)
#include "sizing_rules_test.moc"
