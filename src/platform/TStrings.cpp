#include "platform/TStrings.h"

#include "platform/TFileStream.h"
#include "platform/TMemo.h"

namespace platform {

std::string TStrings::Text() const { return m_memo.ReadText(); }

void TStrings::SetText(std::string text) { m_memo.ReplaceText(std::move(text)); }

void TStrings::BeginUpdate()
{
    if (m_updateCount++ == 0)
        m_memo.setUpdatesEnabled(false);
}

void TStrings::EndUpdate()
{
    if (m_updateCount == 0 || --m_updateCount > 0)
        return;
    m_memo.setUpdatesEnabled(true);
    m_memo.viewport()->repaint();
}

void TStrings::LoadFromFile(const QString& fileName)
{
    TFileStream stream(fileName, TFileStream::Mode::OpenRead);
    BeginUpdate();
    try {
        SetText(stream.ReadAll());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::SaveToFile(const QString& fileName) const
{
    TFileStream stream(fileName, TFileStream::Mode::Create);
    stream.Write(Text());
    stream.Commit();
}

} // namespace platform
