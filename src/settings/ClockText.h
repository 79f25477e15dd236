#pragma once

#include <QString>

// Clock text of times shown by the windows: hours, minutes and seconds, each at
// least two digits wide ("00:03:07"). SecondsText appends up to two cut decimals
// ("00:00:12.34").
QString ClockText(double seconds);
QString SecondsText(double seconds);
