#pragma once

#include "TraceFormat.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

class TForm1;
class QWidget;

namespace platform {
class TMemo;
}

namespace trace {

// One trace of the fixture folder: where it starts, its seed and length, how often the text
// area's picture is taken, and the screen density it runs at (QT_FONT_DPI).
struct TracePlan {
    const char* name;
    const char* start;
    unsigned seed;
    int steps;
    int shotEvery;
    int dpi;
};

extern const std::vector<TracePlan> kTraces;

// The bytes a trace starts from, by the name in its header.
std::string startText(const std::string& name);

// Plays steps on the real main window and reads back what it shows.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Shows a fresh main window with the given text in its text area; false on a failure,
    // described by error().
    bool start(const std::string& text);
    // Carries out one step; false when its words are not a step or the window failed to follow.
    bool play(const std::vector<std::string>& step);
    // The state after the last step, as the fields of a trace line. The text and the clipboard are
    // left out when they equal the previous state's (a line without them means "as before").
    std::vector<std::pair<std::string, std::string>> record();
    // The text area's picture, taken now.
    QImage picture() const;
    // The picture of a text area that never was anything else: a fresh one of the same size,
    // font and colours holding the same text, selection and focus, its view at the same place.
    QImage freshPicture() const;

    platform::TMemo& memo() const;
    // The widget of the text area under a point of it, which takes a press there and, as the
    // mouse grab would, what follows.
    QWidget* widgetAt(QPoint point) const;
    TForm1& form() const { return *m_form; }
    const std::string& error() const { return m_error; }
    // The fields of the context menu as the last step that opened it found it ("" otherwise).
    const std::string& menuSeen() const { return m_menuSeen; }

private:
    bool playStep(const std::vector<std::string>& step);
    bool key(const std::vector<std::string>& step);
    bool mouse(const std::vector<std::string>& step);
    bool clipboard(const std::vector<std::string>& step);
    bool contextMenu(const std::vector<std::string>& step);
    bool menuCommand(const std::string& name);
    bool resize(QSize size);
    bool activate();
    bool activateOther();
    void settle();

    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QWidget> m_other;
    std::string m_error;
    std::string m_menuSeen;
    // The text another program put on the clipboard as the trace gives it, and as the replay
    // handed it over (see one-question-mark-per-character in TraceSession.cpp).
    QString m_clipGiven;
    QString m_clipHanded;
    std::string m_lastText;
    std::string m_lastClip;
    std::string m_lastArea;
};

// Makes the steps of a trace at random from its seed, reading the state the window showed after
// the step before, so that each step is one a user could make there.
class Generator {
public:
    Generator(unsigned seed, std::string start);
    std::vector<std::string> next(const Session& session, const Line& previous);

private:
    int below(int n);
    bool chance(int percent) { return below(100) < percent; }
    QPoint pointIn(QSize area);
    QPoint pressPoint(QSize area);
    std::vector<std::string> typing();
    std::vector<std::string> editingKey(bool anyTop);
    std::vector<std::string> mouseStep(QSize area, bool selected);
    std::vector<std::string> clipboardStep();

    std::mt19937 m_random;
    std::string m_start;
    // The steps still to come before the top is pinned again after a resize (-1: none pending).
    int m_untilAnchor = -1;
    std::size_t m_startLength = 0;
    QPoint m_lastDoubleClick { -1000, -1000 };
};

// Steps [begin, end) of a trace, as indexes of its lines.
struct Stretch {
    std::size_t begin;
    std::size_t end;
};

// A behaviour the new view changes on purpose: its name, why, the fields it masks, the fields it
// checks against a fresh area instead of the recording, and its rule for the stretches of steps
// where it does so. The rule fails, with the reason, when a stretch holds a step whose outcome
// depends on what is masked: the rest of the trace could not be trusted then.
struct DeliberateDifference {
    const char* name;
    const char* why;
    std::vector<std::string> fields;
    std::vector<std::string> fresh;
    bool (*stretches)(
        const std::vector<Line>& lines, std::vector<Stretch>& out, std::string& error);
};

extern const std::vector<DeliberateDifference> kDeliberateDifferences;

// The masked fields of a trace: for each line, the names of the fields not compared, those
// compared with a fresh area rather than with the recording, and a note for each masked
// stretch, to be printed. Fails with the reason when a rule does.
struct Masks {
    std::vector<std::set<std::string>> fields;
    std::vector<std::set<std::string>> fresh;
    std::vector<std::string> notes;
};
bool computeMasks(const std::vector<Line>& lines, Masks& masks, std::string& error);

// Whether a step's outcome depends on which text the view shows at its top.
bool dependsOnTop(const std::vector<std::string>& step);
// Whether after a step the top is the same whatever it was before.
bool pinsTop(const std::vector<std::string>& step);

} // namespace trace
