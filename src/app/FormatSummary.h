#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

struct PublicDim;

// The one-line summaries of the output settings that the main window shows beside its
// format list. Numbers follow `locale` (the user's by default) for their decimal and
// group separators. User-interface thread only (they read the public settings).

// "0.0#": one or two decimals, at least one (3 gives "3.0", 4.25 gives "4.25").
QString QualityNumberText(double value, const QLocale& locale = QLocale());
// "#,###": digits grouped by thousands, nothing for 0 (44100 gives "44,100").
QString GroupedNumberText(std::int64_t value, const QLocale& locale = QLocale());

// The MP3 summary: the writer's format text, and " VBR" for any VBR method (0 or more).
QString Mp3Summary(const QString& outFormatText, int vbrMethod);
// "OGG 44,100 Hz; Stereo; 128 Kbps", "...; 96-192Kbps" or "...; Quality - 3.0".
QString OggSummary(const PublicDim& settings, const QLocale& locale = QLocale());
// "WAV 44,100 Hz; Stereo; 16 bit".
QString WavSummary(const PublicDim& settings, const QLocale& locale = QLocale());
