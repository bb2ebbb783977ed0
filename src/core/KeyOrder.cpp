// Ordering and comparing the keys of record sets.
#include "core/KeyOrder.h"

#include <algorithm>
#include <bit>

// Rowids mostly fill a range with few gaps, so a mark per rowid of the range
// orders them in one pass; sparse ones are sorted.
void putInOrder(KeyList &keys)
{
    // A list already in ascending order costs one pass and is left as it is.
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
    const quint64 range = quint64(*high) - quint64(*low);
    // Above eight rowids of range per key the list is sorted: 1000 keys over a range of 8000 get a
    // bitmap of 126 words, but over a range of 80000 they are sorted.
    if (range / 8 > keys.size()) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    const qint64 first = *low;
    std::vector<quint64> present(std::size_t(range / 64 + 1));
    for (const qint64 key : keys) {
        const quint64 place = quint64(key) - quint64(first);
        present[std::size_t(place / 64)] |= quint64(1) << (place % 64);
    }
    std::size_t next = 0;
    // Scanning the words in order, lowest bit first, gives ascending keys; with distinct keys each
    // bit writes back exactly one key, so the list is filled exactly.
    for (std::size_t word = 0; word < present.size(); ++word)
        for (quint64 bits = present[word]; bits != 0; bits &= bits - 1)
            keys[next++] = qint64(quint64(first) + word * 64 + quint64(std::countr_zero(bits)));
}

SetChange compareSets(const KeyList &before, const std::vector<int> &deleted, const KeyList &after)
{
    const qsizetype visible = qsizetype(before.size()) - qsizetype(deleted.size());
    const qsizetype now = qsizetype(after.size());
    qsizetype head = 0;
    // i walks before's places, stepping over deleted ones: before 5 6 7 8 with place 1 deleted,
    // against after 5 7 9, gives first 2, removed 1, inserted 1.
    for (std::size_t i = 0, gone = 0; head < visible && head < now; ++i, ++head) {
        for (; gone < deleted.size() && deleted[gone] == qsizetype(i); ++gone)
            ++i;
        if (before[i] != after[std::size_t(head)])
            break;
    }
    qsizetype tail = 0;
    // The tail only counts records past the head, so the two never claim the same record.
    const qsizetype room = std::min(visible, now) - head;
    for (qsizetype i = qsizetype(before.size()) - 1, gone = qsizetype(deleted.size()) - 1; tail < room; --i, ++tail) {
        for (; gone >= 0 && deleted[std::size_t(gone)] == i; --gone)
            --i;
        if (before[std::size_t(i)] != after[std::size_t(now - 1 - tail)])
            break;
    }
    return {false, int(head), int(visible - head - tail), int(now - head - tail)};
}
