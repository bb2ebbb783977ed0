#pragma once
// Ordering and comparing the keys of record sets: a set in the table's own
// order put in rowid order, and a set read again compared with what it
// showed before.
#include "core/KeyList.h"

#include <vector>

// Puts distinct rowids in ascending order.
void putInOrder(KeyList &keys);

// The visible records of a set as it was (its keys less the places deleted
// through it, `deleted` ascending) against the keys read anew: how many stay
// the same at the start and at the end, and what lies between on either
// side. Nothing is copied; a set read again unchanged costs one comparison
// a record.
SetChange compareSets(const KeyList &before, const std::vector<int> &deleted, const KeyList &after);
