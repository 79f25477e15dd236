/*
 * Returns the same clock text for any time; SecondsText forwards.
 */
#include "settings/ClockText.h"

QString ClockText(double) {
    return QStringLiteral("00:00:00");
}

QString SecondsText(double seconds) {
    return ClockText(seconds);
}
