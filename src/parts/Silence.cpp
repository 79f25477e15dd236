/*
 * Finds silences while frames stream past once, then turns them into parts. SilenceFinder keeps
 * one running position for feed, feedQuiet and feedSound alike, and one open silent run carried
 * from call to call, so a silence spanning several blocks is found as one. finish closes a run
 * still open at the end and hands over the list. PartsAtSilences takes that list with the
 * recording's length and either splits at the middles of chosen silences or trims each part to its
 * sound.
 */
#include "parts/Silence.h"

#include <algorithm>
#include <cmath>

namespace parts {

// The dBFS figure becomes an amplitude: -20 dB gives 10^(-1) = 0.1. A minimum silence and a
// channel count below one become one.
SilenceFinder::SilenceFinder(double db, Frames minSilence, int channels)
    : m_threshold(static_cast<float>(std::pow(10.0, db / 20.0))),
      m_minSilence(std::max<Frames>(minSilence, 1)), m_channels(std::max(channels, 1)) {}

void SilenceFinder::feed(const float* samples, Frames frames) {
    const float threshold = m_threshold;
    const int channels = m_channels;
    // A frame is quiet when every channel lies under the threshold (a NaN is not quiet).
    const auto quiet = [&](Frames f) {
        const float* frame = samples + f * channels;
        bool under = true;
        for (int c = 0; c < channels; ++c)
            under &= std::fabs(frame[c]) < threshold;
        return under;
    };
    // Runs of sound and of quiet, each walked in a tight loop of its own.
    Frames f = 0;
    while (f < frames) {
        // While in sound, look for the first quiet frame; while in a run, look for the first
        // sounding one. A block ending either way leaves the state for the next call.
        if (m_runStart < 0) {
            while (f < frames && !quiet(f))
                ++f;
            if (f < frames)
                m_runStart = m_position + f;
        } else {
            while (f < frames && quiet(f))
                ++f;
            if (f < frames) {
                const Frames at = m_position + f;
                // The run ends at the first sounding frame. With minSilence 100, a run from 1000
                // broken at 1099 is 99 frames long and is dropped.
                if (at - m_runStart >= m_minSilence)
                    m_found.push_back(Silence{m_runStart, at});
                m_runStart = -1;
            }
        }
    }
    m_position += frames;
}

void SilenceFinder::feedQuiet(Frames frames) {
    if (frames <= 0)
        return;
    if (m_runStart < 0)
        m_runStart = m_position;
    m_position += frames;
}

void SilenceFinder::feedSound(Frames frames) {
    if (frames <= 0)
        return;
    // Frames taken as sound close any open run at the current position before it advances.
    if (m_runStart >= 0 && m_position - m_runStart >= m_minSilence)
        m_found.push_back(Silence{m_runStart, m_position});
    m_runStart = -1;
    m_position += frames;
}

std::vector<Silence> SilenceFinder::finish() {
    if (m_runStart >= 0 && m_position - m_runStart >= m_minSilence)
        m_found.push_back(Silence{m_runStart, m_position});
    m_runStart = -1;
    return std::move(m_found);
}

PartList PartsAtSilences(const std::vector<Silence>& silences, const SilenceRule& rule, Frames length) {
    PartList list;
    // Where the sound starts and ends, for dropSilence.
    Frames soundStart = 0, soundEnd = length;
    std::vector<Silence> between;
    for (const Silence& s : silences) {
        // A silence touching frame 0 or the end is lead-in or tail, never a split point.
        if (s.begin == 0)
            soundStart = s.end;
        else if (s.end == length)
            soundEnd = s.begin;
        else
            between.push_back(s);
    }
    std::vector<Silence> cuts; // the silences parts are split at
    Frames last = 0;
    for (const Silence& s : between) {
        const Frames middle = s.begin + (s.end - s.begin) / 2;
        // `last` moves only on a cut that is taken. With minPart 1000 and length 10000, middles
        // 500, 3000 and 9500 give one cut, at 3000.
        if (middle - last >= rule.minPart && length - middle >= rule.minPart) {
            cuts.push_back(s);
            last = middle;
        }
    }
    Frames begin = 0;
    const auto add = [&](Frames from, Frames to) {
        if (rule.dropSilence)
            list.parts.push_back(
                Part{std::max<Frames>(from - rule.margin, 0), std::min(to + rule.margin, length), {}, {}});
        else
            list.parts.push_back(Part{from, to, {}, {}});
    };
    Frames sound = rule.dropSilence ? soundStart : 0;
    for (const Silence& s : cuts) {
        const Frames middle = s.begin + (s.end - s.begin) / 2;
        if (rule.dropSilence)
            add(sound, s.begin);
        else
            add(begin, middle);
        begin = middle;
        sound = s.end;
    }
    if (rule.dropSilence)
        add(std::min(sound, soundEnd), soundEnd);
    else
        add(begin, length);
    // A recording that is all silence leaves a part of nothing with dropSilence.
    list.parts.erase(
        std::remove_if(list.parts.begin(), list.parts.end(), [](const Part& p) { return p.end <= p.begin; }),
        list.parts.end());
    return list;
}

} // namespace parts
