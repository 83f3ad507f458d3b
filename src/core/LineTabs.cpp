/*
 * Finds a line's tabs by memchr and keeps their offsets sorted through an edit by rescanning only
 * the inserted bytes.
 */
#include "core/LineTabs.h"

#include <algorithm>
#include <cstring>

namespace core {

void LineTabs::assign(std::string_view line)
{
    m_tabs.clear();
    append(line, 0);
}

void LineTabs::append(std::string_view piece, std::size_t offset)
{
    const char* data = piece.data();
    std::size_t at = 0;
    while (at < piece.size()) {
        const void* tab = std::memchr(data + at, '\t', piece.size() - at);
        if (tab == nullptr)
            break;
        at = static_cast<std::size_t>(static_cast<const char*>(tab) - data);
        m_tabs.push_back(offset + at);
        ++at;
    }
}

void LineTabs::apply(std::string_view line, const Replaced& edit)
{
    const auto lo = std::lower_bound(m_tabs.begin(), m_tabs.end(), edit.pos);
    const auto hi = std::lower_bound(lo, m_tabs.end(), edit.pos + edit.removed);
    // These tabs lie at or past the end of the removed bytes, so subtracting first cannot wrap:
    // with 2 removed and 5 inserted, 7 becomes 10.
    for (auto it = hi; it != m_tabs.end(); ++it)
        *it = *it - edit.removed + edit.inserted;
    LineTabs added;
    added.append(line.substr(edit.pos, edit.inserted), edit.pos);
    const auto at = m_tabs.erase(lo, hi);
    // Inserting where the removed tabs stood keeps the list sorted.
    m_tabs.insert(at, added.m_tabs.begin(), added.m_tabs.end());
}

} // namespace core
