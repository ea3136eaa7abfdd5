/*
 * A name as a terminal may be shown it. A file's name is bytes, and a name
 * can hold what a terminal acts on (ESC[2J clears it, an OSC sets its
 * title); every message, heading and text view that shows a name shows it
 * through shownName. Each control character is written escaped: C0 and
 * DEL as \xNN, C1 as \u0080 to \u009f where UTF-8 spells it and as \xNN
 * where a byte 0x80 to 0x9f stands alone (an 8-bit terminal acts on it
 * too). Everything else is kept as it is. JSON, CSV and the exports keep
 * a name's exact bytes where their format can hold them.
 */
#ifndef DOORS_SHOWN_NAME_H
#define DOORS_SHOWN_NAME_H

#include <string>

std::string shownName(const std::string& bytes);

#endif  // DOORS_SHOWN_NAME_H
