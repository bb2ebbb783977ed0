// Keys put in the Spanish order of a text column as they are read off a NOCASE
// index.
#include "core/SpanishOrder.h"

#include "core/KeyList.h"
#include "core/RegisterDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A name that a set in the Spanish order keeps apart from those that come in
// order already (see readKeysInSpanishOrder), with its key and
// its place in the first pass. A name written with plain ASCII letters,
// digits, spaces, commas and periods and the Spanish letters with an accent
// or a diaeresis and Ñ (precomposed) also has its primary weights: twice the
// folded byte of each ASCII character, the weight of its letter for an
// accented vowel (or ç), and between those of N and O for Ñ; its order
// against a plain name is then those weights', and on equal weights the
// plain name (without accents) goes first. Every other name goes to the
// collation.
struct SpanishName
{
    SpanishName(qint64 key, std::size_t place, const char *bytes, int length)
        : key(key), place(place), text(bytes, std::size_t(length))
    {
        weighed = weigh();
    }

    // The order against a plain name (sortsAsNocase) and against another
    // name kept apart, as the collation gives it.
    int compare(const char *plain, int length) const
    {
        if (!weighed)
            return compareSpanish(text.data(), int(text.size()), plain, length);
        const std::size_t common = std::min(weights.size(), std::size_t(length));
        for (std::size_t i = 0; i < common; ++i) {
            const auto byte = uint8_t(plain[i]);
            const auto weight = char16_t((byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte) * 2);
            if (weights[i] != weight)
                return weights[i] < weight ? -1 : 1;
        }
        if (weights.size() != std::size_t(length))
            return weights.size() < std::size_t(length) ? -1 : 1;
        return accented ? 1 : 0;
    }
    int compare(const SpanishName &other) const
    {
        if (weighed && other.weighed && weights != other.weights)
            return weights < other.weights ? -1 : 1;
        return compareSpanish(text.data(), int(text.size()), other.text.data(), int(other.text.size()));
    }

    qint64 key;
    std::size_t place;
    std::string text;
    std::u16string weights;
    bool weighed = false;
    bool accented = false;

private:
    bool weigh()
    {
        for (std::size_t at = 0; at < text.size();) {
            const auto byte = uint8_t(text[at]);
            if (byte < 0x80) {
                if (!sortsAsNocase(&text[at], 1))
                    return false;
                weights.push_back(char16_t((byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte) * 2));
                ++at;
                continue;
            }
            // Two bytes of UTF-8 for U+00C0 to U+00FF.
            if (byte != 0xC3 || at + 1 >= text.size())
                return false;
            const auto second = uint8_t(text[at + 1]);
            if (second < 0x80 || second > 0xBF)
                return false;
            const char16_t character = char16_t(0xC0 + (second - 0x80)) | 0x20;  // lower case
            char16_t weight = 0;
            switch (character) {
            case u'á': case u'à': case u'â': case u'ä': weight = u'a' * 2; break;
            case u'é': case u'è': case u'ê': case u'ë': weight = u'e' * 2; break;
            case u'í': case u'ì': case u'î': case u'ï': weight = u'i' * 2; break;
            case u'ó': case u'ò': case u'ô': case u'ö': weight = u'o' * 2; break;
            case u'ú': case u'ù': case u'û': case u'ü': weight = u'u' * 2; break;
            case u'ç': weight = u'c' * 2; break;
            case u'ñ': weight = u'n' * 2 + 1; break;
            default: return false;
            }
            accented = accented || character != u'ñ';
            weights.push_back(weight);
            at += 2;
        }
        return true;
    }
};

} // namespace

int readKeysInSpanishOrder(sqlite3_stmt *statement, KeyList &keys)
{
    std::vector<SpanishName> apart;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const qint64 key = sqlite3_column_int64(statement, 0);
        if (sqlite3_column_type(statement, 1) == SQLITE_TEXT) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 1));
            const int length = sqlite3_column_bytes(statement, 1);
            if (!sortsAsNocase(text, length))
                apart.emplace_back(key, keys.size(), text, length);
        }
        keys.push_back(key);
    }
    if (step != SQLITE_DONE || apart.empty())
        return step;

    // The places of the first pass of those kept apart, ascending.
    std::vector<std::size_t> places;
    places.reserve(apart.size());
    for (const SpanishName &name : apart)
        places.push_back(name.place);
    std::sort(apart.begin(), apart.end(), [](const SpanishName &a, const SpanishName &b) {
        const int order = a.compare(b);
        return order != 0 ? order < 0 : a.key < b.key;
    });
    // The second pass: each record in order already goes after the
    // records kept apart that sort before it.
    KeyList merged;
    std::size_t next = 0, place = 0;
    auto skipped = places.cbegin();
    sqlite3_reset(statement);
    for (; (step = sqlite3_step(statement)) == SQLITE_ROW; ++place) {
        if (skipped != places.cend() && *skipped == place) {
            ++skipped;
            continue;
        }
        const qint64 key = sqlite3_column_int64(statement, 0);
        const int type = sqlite3_column_type(statement, 1);
        if (type == SQLITE_TEXT) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 1));
            const int length = sqlite3_column_bytes(statement, 1);
            for (; next < apart.size(); ++next) {
                const int order = apart[next].compare(text, length);
                if (order > 0 || (order == 0 && apart[next].key > key))
                    break;
                merged.push_back(apart[next].key);
            }
        } else if (type == SQLITE_BLOB) {
            for (; next < apart.size(); ++next)
                merged.push_back(apart[next].key);
        }
        merged.push_back(key);
    }
    if (step != SQLITE_DONE)
        return step;
    for (; next < apart.size(); ++next)
        merged.push_back(apart[next].key);
    keys = std::move(merged);
    return step;
}
