#pragma once

#include "audio/OutputFormats.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// Values and texts the option dialogs share, kept free of widgets so that the core
// and the command line can use them too. Bitrates are in kbps.

// The bitrate list of the MP3 and OGG dialogs, in list order. 40, 80 and 144 kbps
// are not offered.
inline constexpr std::array<int, 15> kBitrates{8,   16,  24,  32,  48,  56,  64, 96,
                                               112, 128, 160, 192, 224, 256, 320};

// The list entries for kBitrates: "8", "16", ... "320".
QStringList BitrateTexts();

// The position of `kbps` in kBitrates; a bitrate that is not in the list gives 0
// (the entry "8").
int BitrateIndex(int kbps);

// The writer's MP3 format description as the summary line shows it: every "kHz"
// (case-sensitive) becomes "Hz", then one final "; " is dropped.
QString CleanMp3FormatText(QString text);

// The number a user typed into a free-text box: the whole text (blanks around it
// allowed) read as a decimal number and rounded to the nearest integer, halves to
// the even neighbour (4.5 gives 4, 5.5 gives 6). Nothing when the text is not a
// number or does not fit an int.
std::optional<int> NumberInText(const QString& text);

// The FLAC, Opus and M4A settings as their dialogs last left them, for this run of
// the program (nothing of them is stored). User-interface thread only.
struct SessionFormatOptions {
    FlacSettings flac;
    bool flacBitsChosen = false; // else the depth follows the source: 24 from 24 bits or more
    OpusSettings opus;
    M4aSettings m4a;
    bool m4aRingtone = false; // writes the M4A with the extension .m4r
};
SessionFormatOptions& M_SessionFormats();

// The FLAC depth for a source of `sourceBits` (0: unknown) unless the user chose one.
int FlacBitsFor(const SessionFormatOptions& options, int sourceBits);

// The choices the Opus and M4A dialogs list, in kbps.
inline constexpr std::array<int, 15> kOpusBitrates{6,  8,  12,  16,  24,  32,  48, 64,
                                                   80, 96, 112, 128, 160, 192, 256};
inline constexpr std::array<int, 13> kAacBitrates{32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
