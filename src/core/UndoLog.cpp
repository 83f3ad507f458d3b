#include "core/UndoLog.h"

#include <stdexcept>
#include <utility>

namespace core {

namespace {

    constexpr std::string_view kLineBreak = "\r\n";

    bool endsWithLineBreak(std::string_view bytes)
    {
        return bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == kLineBreak;
    }

    // Where the caret ends after an undo or a redo, found the way the standard control finds it:
    // each piece of text taken out leaves it at its place, each piece put back extends the piece
    // put back just before at the same place, or starts anew.
    class CaretTrail {
    public:
        void at(std::size_t pos)
        {
            m_pos = pos;
            m_length = 0;
        }

        void putBack(std::size_t pos, std::size_t length)
        {
            if (m_pos != pos)
                m_length = 0;
            m_pos = pos;
            m_length += length;
        }

        // New text goes in a line at a time, each line and each line break a piece of its own.
        void insert(std::size_t pos, std::string_view bytes)
        {
            const std::size_t lastBreak = bytes.rfind(kLineBreak);
            if (lastBreak == std::string_view::npos) {
                putBack(pos, bytes.size());
                return;
            }
            const std::size_t last = endsWithLineBreak(bytes) ? 2 : bytes.size() - lastBreak - 2;
            m_pos = pos + bytes.size() - last;
            m_length = last;
        }

        std::size_t caret() const { return m_pos + m_length; }

    private:
        std::size_t m_pos = 0;
        std::size_t m_length = 0;
    };

} // namespace

void UndoLog::Origins::reset(std::size_t size)
{
    m_runs.clear();
    if (size > 0)
        m_runs.push_back({ size, 0 });
}

std::size_t UndoLog::Origins::splitAt(std::size_t pos)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        if (start == pos)
            return i;
        const Run run = m_runs[i];
        if (pos < start + run.length) {
            const std::size_t head = pos - start;
            m_runs[i].length = head;
            m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                { run.length - head, run.origin + head });
            return i + 1;
        }
        start += run.length;
    }
    if (start == pos)
        return m_runs.size();
    throw std::out_of_range("edit outside the text");
}

void UndoLog::Origins::joinAt(std::size_t index)
{
    if (index + 1 >= m_runs.size())
        return;
    Run& left = m_runs[index];
    const Run& right = m_runs[index + 1];
    if (left.origin + left.length == right.origin) {
        left.length += right.length;
        m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(index) + 1);
    }
}

std::vector<UndoLog::Run> UndoLog::Origins::take(std::size_t pos, std::size_t length)
{
    if (length == 0)
        return {};
    const std::size_t first = splitAt(pos);
    const std::size_t end = splitAt(pos + length);
    const auto from = m_runs.begin() + static_cast<std::ptrdiff_t>(first);
    const auto to = m_runs.begin() + static_cast<std::ptrdiff_t>(end);
    std::vector<Run> taken(from, to);
    m_runs.erase(from, to);
    if (first > 0)
        joinAt(first - 1);
    return taken;
}

void UndoLog::Origins::put(std::size_t pos, const std::vector<Run>& runs)
{
    if (runs.empty() || runs.front().length == 0)
        return;
    const std::size_t at = splitAt(pos);
    m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(at), runs.begin(), runs.end());
    // The run after the new ones first, so that the index of the first new one still holds.
    joinAt(at + runs.size() - 1);
    if (at > 0)
        joinAt(at - 1);
}

UndoLog::UndoLog(std::size_t textSize) { clear(textSize); }

void UndoLog::clear(std::size_t textSize)
{
    m_steps.clear();
    m_done = 0;
    m_origins.reset(textSize);
    m_nextOrigin = textSize;
    m_stepDepth = 0;
    m_stepOpen = false;
}

bool UndoLog::isLoose(const Edit& edit)
{
    // The standard control records these as a single change that later ones may join: typing or
    // a paste at the caret within one line, and Backspace or Delete of one character. Everything
    // else is a block of its own (a replaced selection, a line break, a word deleted, a cut, a
    // drop), which nothing after it joins, though typing may join its last insertion.
    const bool noSelection = edit.before.caret == edit.before.anchor;
    switch (edit.kind) {
    case EditKind::Typing:
    case EditKind::Paste:
        return noSelection && edit.removed.empty()
            && edit.inserted.find(kLineBreak) == std::string::npos;
    case EditKind::DeleteBack:
    case EditKind::DeleteForward:
        return noSelection && edit.inserted.empty();
    default:
        return false;
    }
}

bool UndoLog::joinLast(Record& record)
{
    if (m_done == 0 || record.closed || m_steps.back().records.empty())
        return false;
    Record& last = m_steps.back().records.back();
    if (record.removed.empty()) {
        // An insertion joins the insertion that ended where it starts, if no other text has come
        // in since.
        const bool lastInserted = !last.inserted.empty() && !endsWithLineBreak(last.inserted);
        if (!lastInserted || last.pos + last.inserted.size() != record.pos
            || last.insertedOrigin + last.inserted.size() != record.insertedOrigin)
            return false;
        last.inserted += record.inserted;
        return true;
    }
    // A deleted character joins the characters deleted just before it, next to it on either
    // side, if it came into the text next to them too. A line break joins nothing.
    if (!record.inserted.empty() || record.removed == kLineBreak || last.closed
        || !last.inserted.empty() || last.removed == kLineBreak || record.removedOrigins.size() != 1
        || last.removedOrigins.size() != 1)
        return false;
    Run& lastRun = last.removedOrigins.front();
    const Run run = record.removedOrigins.front();
    if (record.pos == last.pos && lastRun.origin + lastRun.length == run.origin) {
        last.removed += record.removed;
    } else if (record.pos + record.removed.size() == last.pos
        && run.origin + run.length == lastRun.origin) {
        last.pos = record.pos;
        last.removed.insert(0, record.removed);
        lastRun.origin = run.origin;
    } else {
        return false;
    }
    lastRun.length += run.length;
    return true;
}

void UndoLog::dropRedo() { m_steps.resize(m_done); }

void UndoLog::record(Edit edit)
{
    if (edit.removed.empty() && edit.inserted.empty())
        return;
    dropRedo();
    Record record;
    record.pos = edit.pos;
    record.removedOrigins = m_origins.take(edit.pos, edit.removed.size());
    record.insertedOrigin = m_nextOrigin;
    // Text of several lines takes its line breaks anew after all of its bytes in the standard
    // control, so nothing that comes in later follows on from its last line.
    const bool severalLines = edit.inserted.find(kLineBreak) != std::string::npos;
    m_nextOrigin += edit.inserted.size() + (severalLines ? 1 : 0);
    m_origins.put(edit.pos, { { edit.inserted.size(), record.insertedOrigin } });
    record.closed = m_stepDepth > 0 || !isLoose(edit);
    record.removed = std::move(edit.removed);
    record.inserted = std::move(edit.inserted);

    if (m_stepDepth > 0) {
        if (!m_stepOpen) {
            m_steps.emplace_back();
            if (record.pos != m_stepCaret)
                m_steps.back().mark = m_stepCaret;
            m_stepOpen = true;
        }
        m_steps.back().records.push_back(std::move(record));
    } else if (!joinLast(record)) {
        m_steps.emplace_back();
        m_steps.back().records.push_back(std::move(record));
    }
    m_done = m_steps.size();
}

void UndoLog::recordNoChange(std::size_t undoCaret, std::size_t redoCaret)
{
    dropRedo();
    StepRecord step;
    step.undoCaret = undoCaret;
    step.redoCaret = redoCaret;
    m_steps.push_back(std::move(step));
    m_done = m_steps.size();
}

void UndoLog::beginStep(std::size_t caret)
{
    if (m_stepDepth++ == 0) {
        m_stepCaret = caret;
        m_stepOpen = false;
    }
}

void UndoLog::endStep()
{
    if (m_stepDepth > 0 && --m_stepDepth == 0)
        m_stepOpen = false;
}

std::optional<Step> UndoLog::undo()
{
    if (m_done == 0)
        return std::nullopt;
    const StepRecord& step = m_steps[--m_done];
    Step out;
    if (step.records.empty()) {
        out.selection = { step.undoCaret, step.undoCaret };
        return out;
    }
    CaretTrail trail;
    out.changes.reserve(step.records.size());
    for (auto it = step.records.rbegin(); it != step.records.rend(); ++it) {
        out.changes.push_back({ it->pos, it->inserted, it->removed });
        m_origins.take(it->pos, it->inserted.size());
        m_origins.put(it->pos, it->removedOrigins);
        if (!it->inserted.empty())
            trail.at(it->pos);
        if (!it->removed.empty())
            trail.putBack(it->pos, it->removed.size());
    }
    const std::size_t caret = step.mark.value_or(trail.caret());
    out.selection = { caret, caret };
    return out;
}

std::optional<Step> UndoLog::redo()
{
    if (m_done == m_steps.size())
        return std::nullopt;
    const StepRecord& step = m_steps[m_done++];
    Step out;
    if (step.records.empty()) {
        out.selection = { step.redoCaret, step.redoCaret };
        return out;
    }
    CaretTrail trail;
    if (step.mark)
        trail.at(*step.mark);
    out.changes.reserve(step.records.size());
    for (const Record& record : step.records) {
        out.changes.push_back({ record.pos, record.removed, record.inserted });
        m_origins.take(record.pos, record.removed.size());
        m_origins.put(record.pos, { { record.inserted.size(), record.insertedOrigin } });
        if (!record.removed.empty())
            trail.at(record.pos);
        if (!record.inserted.empty())
            trail.insert(record.pos, record.inserted);
    }
    out.selection = { trail.caret(), trail.caret() };
    return out;
}

} // namespace core
