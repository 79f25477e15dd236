/*
 * Checks ReadSetting, SettingText and LeadingNumber. The fixture points user-scope QSettings,
 * native and ini alike, at one temporary folder for the whole suite, and it deletes the store file
 * before each test. storeFile and store build their QSettings with the same names, so what store
 * writes is what ReadSetting is shown to read. Only strings and 32-bit ints read as text, and a
 * single trailing NUL is dropped. LeadingNumber reads a leading decimal number and rounds it,
 * throwing std::out_of_range when the result does not fit.
 */
#include "settings/core/SettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>

namespace {

// Points the user's settings at a fresh folder for this test program, so the
// store read is the one the test writes.
class SettingsStore : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Never deleted, so the folder lives on for every test and the redirected paths keep
        // pointing at a folder that exists.
        s_folder = new QTemporaryDir; // lives until the program ends, like the paths it backs
        ASSERT_TRUE(s_folder->isValid());
        // Both formats are redirected, so the store lands in the temporary folder whichever one is
        // used.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, s_folder->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, s_folder->path());
    }

    void SetUp() override {
        // Removes the file a previous test left, so each test starts with no store; the assert
        // makes that a precondition.
        QFile::remove(storeFile());
        ASSERT_FALSE(QFile::exists(storeFile()));
    }

    static QString storeFile() {
        return QSettings(QStringLiteral("Quorvel Software"), QStringLiteral("Sondavo")).fileName();
    }

    static void store(const QString& name, const QVariant& value) {
        QSettings settings(QStringLiteral("Quorvel Software"), QStringLiteral("Sondavo"));
        settings.setValue(name, value);
        // sync and the status check make a failed write fail the test here, rather than show up
        // later as a wrong read.
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }

    static QTemporaryDir* s_folder;
};

QTemporaryDir* SettingsStore::s_folder = nullptr;

} // namespace

TEST_F(SettingsStore, FirstRunWithoutAStoreReadsEmpty) {
    EXPECT_EQ(ReadSetting(QStringLiteral("LastFormat")), QString());
    EXPECT_FALSE(QFile::exists(storeFile())) << "reading must not create the store";
}

TEST_F(SettingsStore, MissingValueReadsEmpty) {
    store(QStringLiteral("Other"), QStringLiteral("2"));
    EXPECT_EQ(ReadSetting(QStringLiteral("LastFormat")), QString());
    EXPECT_EQ(ReadSetting(QStringLiteral("Other")), QStringLiteral("2"));
}

// Every case overwrites the same key. "2" followed by one NUL reads "2", while a second NUL is
// kept. Text that starts with NUL reads empty, and so do byte arrays.
TEST_F(SettingsStore, StoredValuesReadAsText) {
    const QString nul(QChar(0));
    const struct {
        QVariant stored;
        QString text;
    } cases[] = {
        {QStringLiteral("2"), QStringLiteral("2")},
        {QStringLiteral("9"), QStringLiteral("9")},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QString(), QString()},
        {std::int32_t{2}, QStringLiteral("2")},
        {std::int32_t{-1}, QStringLiteral("-1")},
        {QStringLiteral("2") + nul, QStringLiteral("2")},
        {QStringLiteral("2") + nul + nul, QStringLiteral("2") + nul},
        {nul + QStringLiteral("2"), QString()},
        {nul, QString()},
        {QStringLiteral("Caf\u00e9 \u65e5\u672c"), QStringLiteral("Caf\u00e9 \u65e5\u672c")},
        {QByteArray("2"), QString()},
    };
    for (const auto& c : cases) {
        store(QStringLiteral("LastFormat"), c.stored);
        EXPECT_EQ(ReadSetting(QStringLiteral("LastFormat")), c.text) << c.stored.toString().toStdString();
    }
}

// In an ini file QSettings reads an unquoted value with a comma as a list, and a list is not read
// as text. Plain=3 is a string and reads "3".
TEST_F(SettingsStore, ListWrittenByHandIsAnotherType) {
    QFile file(storeFile());
    ASSERT_TRUE(QFileInfo(file).dir().mkpath(QStringLiteral(".")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nLastFormat=2, 3\nPlain=3\n");
    file.close();
    EXPECT_EQ(ReadSetting(QStringLiteral("LastFormat")), QString());
    EXPECT_EQ(ReadSetting(QStringLiteral("Plain")), QStringLiteral("3"));
}

// The typed values the registry hands over: REG_DWORD arrives as int, REG_QWORD as a
// 64-bit number, REG_BINARY as bytes, REG_MULTI_SZ as a list.
TEST(SettingText, TypedValues) {
    EXPECT_EQ(SettingText(QVariant(2)), QStringLiteral("2"));
    EXPECT_EQ(SettingText(QVariant(-7)), QStringLiteral("-7"));
    // The unsigned value 4294967295 reads as "-1", its bit pattern as a signed 32-bit number.
    EXPECT_EQ(SettingText(QVariant(4294967295u)), QStringLiteral("-1"));
    // A 64-bit integer reads empty even when it is small enough to fit.
    EXPECT_EQ(SettingText(QVariant(qlonglong{2})), QString());
    EXPECT_EQ(SettingText(QVariant(QByteArray("2"))), QString());
    EXPECT_EQ(SettingText(QVariant(QStringList{QStringLiteral("2")})), QString());
    EXPECT_EQ(SettingText(QVariant(2.0)), QString());
    EXPECT_EQ(SettingText(QVariant()), QString());
    const QString nul(QChar(0));
    EXPECT_EQ(SettingText(QVariant(QStringLiteral("2") + nul)), QStringLiteral("2"));
    EXPECT_EQ(SettingText(QVariant(nul + QStringLiteral("2"))), QString());
    EXPECT_EQ(SettingText(QVariant(QStringLiteral("2") + nul + QStringLiteral("3"))),
              QStringLiteral("2") + nul + QStringLiteral("3"));
}

namespace {

struct NumberCase {
    const char* text;
    std::int32_t value;
};

// Lets gtest show a failing case as its text and expected value instead of raw struct bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" -> " << c.value;
}

class LeadingNumberCases : public testing::TestWithParam<NumberCase> {};

} // namespace

TEST_P(LeadingNumberCases, Value) {
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(LeadingNumber<std::int32_t>(text), GetParam().value);
    // The default LeadingNumber is checked only inside -32768..32767, because outside that range
    // it throws (see OutOfRangeThrows).
    if (GetParam().value >= -32768 && GetParam().value <= 32767) {
        EXPECT_EQ(LeadingNumber(text), GetParam().value);
    }
}

// Exact halves round to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Anything past a half
// rounds up, so 2.51 gives 3. Exponents count, so 25e-1 is 2.5 and gives 2, and an unfinished
// exponent such as 3e- is ignored. Hex is not read, so 0x10 stops at the x and gives 0, and a sign
// must touch its digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, LeadingNumberCases,
    testing::Values(NumberCase{"2", 2}, NumberCase{"9", 9}, NumberCase{"abc", 0}, NumberCase{"", 0},
                    NumberCase{"0", 0}, NumberCase{"-1", -1}, NumberCase{"+7", 7}, NumberCase{"   3", 3},
                    NumberCase{"\t 12", 12}, NumberCase{"12abc", 12}, NumberCase{"2 3", 2},
                    NumberCase{"2.5", 2}, NumberCase{"3.5", 4}, NumberCase{"-2.5", -2}, NumberCase{"2.51", 3},
                    NumberCase{".5", 0}, NumberCase{".6", 1}, NumberCase{"5.", 5}, NumberCase{"1.2.3", 1},
                    NumberCase{"1e3", 1000}, NumberCase{"1E+2", 100}, NumberCase{"25e-1", 2},
                    NumberCase{"3e", 3}, NumberCase{"3e-", 3}, NumberCase{"1e-999", 0}, NumberCase{"- 5", 0},
                    NumberCase{"+", 0}, NumberCase{".", 0}, NumberCase{"x1", 0}, NumberCase{"0x10", 0},
                    NumberCase{"\xd9\xa3", 0}, NumberCase{"32767", 32767}, NumberCase{"-32768", -32768},
                    NumberCase{"2024", 2024}, NumberCase{"99999", 99999},
                    NumberCase{"2147483647", 2147483647}, NumberCase{"-2147483648", -2147483647 - 1}));

TEST(LeadingNumber, OutOfRangeThrows) {
    EXPECT_THROW(LeadingNumber(QStringLiteral("32768")), std::out_of_range);
    EXPECT_THROW(LeadingNumber(QStringLiteral("32767.5")), std::out_of_range); // rounds to 32768
    EXPECT_THROW(LeadingNumber(QStringLiteral("-32769")), std::out_of_range);
    EXPECT_EQ(LeadingNumber(QStringLiteral("32766.5")), 32766);
    EXPECT_THROW(LeadingNumber<std::int32_t>(QStringLiteral("2147483648")), std::out_of_range);
    EXPECT_THROW(LeadingNumber<std::int32_t>(QStringLiteral("1e999")), std::out_of_range);
    EXPECT_THROW(LeadingNumber<std::int32_t>(QStringLiteral("-1e999")), std::out_of_range);
    try {
        LeadingNumber(QStringLiteral("99999"));
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "The number in '99999' is out of range");
    }
}
