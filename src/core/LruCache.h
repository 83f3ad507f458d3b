#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace core {

// Every value weighs nothing: the cache is bounded by its count alone.
struct Unweighed {
    template <typename Value> std::size_t operator()(const Value& /*value*/) const noexcept
    {
        return 0;
    }
};

// A few values kept by key: when another is added, the least recently asked go first while the
// cache holds its count of them or they would weigh more than its weight together; the one added
// always stays, however heavy. Weigh tells a value's weight now (a value may grow while kept).
// Lookups walk the entries, which suits the few that are kept.
template <typename Key, typename Value, typename Weigh = Unweighed> class LruCache {
public:
    struct Limits {
        // Taken as at least one: the value asked for last is always kept.
        std::size_t count = 1;
        std::size_t weight = std::numeric_limits<std::size_t>::max();
    };

    explicit LruCache(Limits limits, Weigh weigh = {})
        : m_limits(limits)
        , m_weigh(std::move(weigh))
    {
        m_limits.count = std::max<std::size_t>(m_limits.count, 1);
    }

    // The value kept for key, now the most recently asked, or null.
    Value* find(const Key& key)
    {
        return findIf([&key](const Key& kept) { return kept == key; });
    }

    // The value of the first kept key for which match(key) is true, now the most recently asked,
    // or null.
    template <typename Match> Value* findIf(Match&& match)
    {
        ++m_clock;
        for (Entry& entry : m_entries) {
            if (match(std::as_const(entry.key))) {
                entry.used = m_clock;
                return &entry.value;
            }
        }
        return nullptr;
    }

    // The value kept for key, or null, leaving the order of use as it is.
    Value* peek(const Key& key)
    {
        for (Entry& entry : m_entries) {
            if (entry.key == key)
                return &entry.value;
        }
        return nullptr;
    }

    // Makes room for a value of weight for key (which is not kept), then keeps make() for it. The
    // room is made first, so that the values that go are freed before the new one is made; if
    // make throws, nothing is added.
    template <typename Make> Value& add(Key key, std::size_t weight, Make&& make)
    {
        std::size_t kept = weight;
        for (const Entry& entry : m_entries)
            kept += m_weigh(entry.value);
        while (
            !m_entries.empty() && (m_entries.size() >= m_limits.count || kept > m_limits.weight)) {
            const auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                [](const Entry& a, const Entry& b) { return a.used < b.used; });
            kept -= m_weigh(oldest->value);
            m_entries.erase(oldest);
        }
        ++m_clock;
        m_entries.push_back(Entry { std::move(key), make(), m_clock });
        return m_entries.back().value;
    }

    // Drops the values for which drop(key, value) is true. drop may change the key of a value it
    // keeps (to renumber the values after an edit), as long as the keys stay unique.
    template <typename Drop> void eraseIf(Drop&& drop)
    {
        std::erase_if(m_entries, [&](Entry& entry) { return drop(entry.key, entry.value); });
    }

    template <typename Visit> void forEach(Visit&& visit)
    {
        for (Entry& entry : m_entries)
            visit(entry.value);
    }
    template <typename Visit> void forEach(Visit&& visit) const
    {
        for (const Entry& entry : m_entries)
            visit(entry.value);
    }

    std::size_t size() const noexcept { return m_entries.size(); }
    void clear() noexcept { m_entries.clear(); }

private:
    struct Entry {
        Key key;
        Value value;
        std::uint64_t used = 0;
    };

    Limits m_limits;
    Weigh m_weigh;
    std::vector<Entry> m_entries;
    std::uint64_t m_clock = 0;
};

} // namespace core
