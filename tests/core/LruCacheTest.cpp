#include "core/LruCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

namespace {

// A value that is its own weight, and can grow while kept (as a long line's copy does).
struct Weight {
    std::size_t bytes = 0;
};

struct WeightOf {
    std::size_t operator()(const Weight& value) const noexcept { return value.bytes; }
};

using Cache = core::LruCache<int, Weight, WeightOf>;

// One step: ask for key (adding it with weight when it is not kept), or make the kept value of key
// weigh weight now.
struct Step {
    enum Kind { Ask, Grow } kind = Ask;
    int key = 0;
    std::size_t weight = 0;
};

Step ask(int key, std::size_t weight = 1) { return { Step::Ask, key, weight }; }
Step grow(int key, std::size_t weight) { return { Step::Grow, key, weight }; }

struct EvictionCase {
    const char* name;
    Cache::Limits limits;
    std::vector<Step> steps;
    std::vector<int> kept;
};

std::vector<int> keysOf(Cache& cache, const std::vector<int>& candidates)
{
    std::vector<int> keys;
    for (const int key : candidates) {
        // Looking a key up renews it, which does not matter once the steps are done.
        if (cache.find(key) != nullptr)
            keys.push_back(key);
    }
    return keys;
}

} // namespace

// Which values stay after a sequence of questions, by count and by weight.
TEST(LruCache, KeepsTheMostRecentlyAskedWithinItsLimits)
{
    constexpr std::size_t kNoWeightLimit = Cache::Limits {}.weight;
    const std::vector<EvictionCase> cases {
        { "by count, the least recently asked goes", { 2, kNoWeightLimit },
            { ask(1), ask(2), ask(3) }, { 2, 3 } },
        { "asking again renews a value", { 2, kNoWeightLimit }, { ask(1), ask(2), ask(1), ask(3) },
            { 1, 3 } },
        { "a count of zero keeps one", { 0, kNoWeightLimit }, { ask(1), ask(2) }, { 2 } },
        { "by weight, the least recently asked goes", { 5, 10 },
            { ask(1, 4), ask(2, 4), ask(3, 4) }, { 2, 3 } },
        { "a weight just at the limit stays", { 5, 12 }, { ask(1, 4), ask(2, 4), ask(3, 4) },
            { 1, 2, 3 } },
        { "as many go as the new value needs", { 5, 10 },
            { ask(1, 3), ask(2, 3), ask(3, 3), ask(4, 7) }, { 3, 4 } },
        { "the value asked last stays however heavy", { 5, 10 }, { ask(1, 4), ask(2, 20) }, { 2 } },
        { "a heavy value goes for a light one", { 5, 10 }, { ask(1, 20), ask(2, 1) }, { 2 } },
        { "a value that grew weighs what it weighs now", { 5, 10 },
            { ask(1, 2), ask(2, 2), grow(1, 8), ask(3, 1) }, { 1, 3 } },
        { "the count first, then the weight", { 3, 10 },
            { ask(1, 1), ask(2, 1), ask(3, 1), ask(4, 9) }, { 3, 4 } },
    };
    for (const EvictionCase& c : cases) {
        Cache cache(c.limits);
        for (const Step& step : c.steps) {
            Weight* kept = cache.find(step.key);
            if (step.kind == Step::Grow) {
                ASSERT_NE(kept, nullptr) << c.name;
                kept->bytes = step.weight;
            } else if (kept == nullptr) {
                const Weight& added
                    = cache.add(step.key, step.weight, [&] { return Weight { step.weight }; });
                EXPECT_EQ(added.bytes, step.weight) << c.name;
            }
        }
        EXPECT_EQ(keysOf(cache, { 1, 2, 3, 4 }), c.kept) << c.name;
        EXPECT_EQ(cache.size(), c.kept.size()) << c.name;
    }
}

// Values dropped by erasure are gone, renumbered ones are found under their new keys and keep how
// recently they were asked; a value whose making throws is not added.
TEST(LruCache, ErasesRenumbersAndSurvivesAFailedAdd)
{
    Cache cache({ 3 });
    for (const int key : { 10, 20, 30 })
        cache.add(key, 0, [&] { return Weight { static_cast<std::size_t>(key) }; });
    // Lines 20 to 29 replaced by one line: 20 goes, 30 becomes 21.
    cache.eraseIf([](int& key, Weight& /*value*/) {
        if (key >= 20 && key < 30)
            return true;
        if (key >= 30)
            key = key - 10 + 1;
        return false;
    });
    EXPECT_EQ(cache.size(), 2U);
    EXPECT_EQ(cache.find(20), nullptr);
    ASSERT_NE(cache.find(21), nullptr);
    EXPECT_EQ(cache.find(21)->bytes, 30U);
    // 21 was asked after 10, so 10 goes first once the cache is full.
    cache.add(40, 0, [] { return Weight { 40 }; });
    cache.add(50, 0, [] { return Weight { 50 }; });
    EXPECT_EQ(keysOf(cache, { 10, 21, 40, 50 }), (std::vector<int> { 21, 40, 50 }));

    // The room is made before the value, as the value may be a copy too big to hold twice.
    const auto fail = []() -> Weight { throw std::bad_alloc(); };
    EXPECT_THROW(cache.add(60, 0, fail), std::bad_alloc);
    EXPECT_EQ(cache.find(60), nullptr);
    EXPECT_EQ(cache.size(), 2U);
}
