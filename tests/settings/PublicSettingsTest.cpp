/*
 * Checks that PublicDim's Ogg and WAV default setters overwrite values changed beforehand, and
 * that Step runs a callable, returns false when it throws and true otherwise. A failed Step must
 * not stop the steps after it, and it logs one message per failure in its own category.
 * CategoryLog captures that category's debug messages while it lives. It swaps in its own message
 * handler and filter rule on construction and puts the previous handler back on destruction.
 */
#include "settings/core/PublicSettings.h"

#include "settings/core/Step.h"

#include <QLoggingCategory>
#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

// The fields set first hold non-default values, so each check proves the setters reset a value
// rather than only filling a blank one.
TEST(PublicSettings, DefaultsAtEveryStart) {
    PublicDim s;
    s.OggBitrate = 64;
    s.OggQualityEnabled = true;
    s.WavBits = 8;
    s.SetOggDefaults();
    s.SetWavDefaults();
    EXPECT_EQ(s.OggFrequencyText, "44,100 Hz");
    EXPECT_EQ(s.OggChannelsText, "Stereo");
    EXPECT_EQ(s.OggBitrate, 128);
    EXPECT_EQ(s.OggMinBitrate, 128);
    EXPECT_EQ(s.OggMaxBitrate, 128);
    EXPECT_EQ(s.OggQuality, 300);
    EXPECT_FALSE(s.OggVbrEnabled);
    EXPECT_FALSE(s.OggQualityEnabled);
    EXPECT_EQ(s.WavSampleRate, 44100);
    EXPECT_EQ(s.WavChannels, 2);
    EXPECT_EQ(s.WavBits, 16);
    EXPECT_EQ(s.WmaProfileIndex, 14);
    EXPECT_TRUE(s.CopyTags);
}

// If the first exception escaped Step, the second call would never run and ran would stay at 1.
TEST(Step, FailureIsDroppedAndTheNextStepRuns) {
    int ran = 0;
    EXPECT_FALSE(Step([&] {
        ++ran;
        throw std::runtime_error("refused");
    }));
    EXPECT_TRUE(Step([&] { ++ran; }));
    EXPECT_EQ(ran, 2);
}

namespace {

// Debug messages of one category, while it lives.
class CategoryLog {
public:
    explicit CategoryLog(const char* category) {
        s_category = category;
        s_messages.clear();
        // Turns on debug output for just this category, so Step's messages reach record whatever
        // rules were in force.
        QLoggingCategory::setFilterRules(QStringLiteral("%1.debug=true").arg(QLatin1String(category)));
        m_previous = qInstallMessageHandler(&CategoryLog::record);
    }
    ~CategoryLog() {
        qInstallMessageHandler(m_previous);
        // Sets the filter rules back to none rather than to whatever they were before.
        QLoggingCategory::setFilterRules(QString());
    }
    const QStringList& messages() const { return s_messages; }

private:
    // A QtMessageHandler is a plain function pointer that cannot carry an object, so it works on
    // the static members. Messages with no category or another category are ignored.
    static void record(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (context.category && s_category == context.category)
            s_messages.append(text);
    }
    // Shared by every CategoryLog, so only one should be alive at a time; constructing another
    // clears what the first collected.
    static inline QString s_category;
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Two throwing steps give two messages. The int throw, which is no std::exception, is reported as
// "unknown error", and the step that succeeds logs nothing.
TEST(Step, SaysWhatItDropsInItsLogCategory) {
    const CategoryLog log("sondavo.step");
    Step([] { throw std::runtime_error("The disk went away."); });
    Step([] { throw 7; });
    Step([] {});
    ASSERT_EQ(log.messages().size(), 2);
    EXPECT_TRUE(log.messages()[0].contains("The disk went away.")) << log.messages()[0].toStdString();
    EXPECT_TRUE(log.messages()[1].contains("unknown error")) << log.messages()[1].toStdString();
}
