/*
 * Opens an existing MP4 file with TagLib, sets the iTunSMPB freeform item to the given text and
 * saves the file. Failures throw AudioError naming only the file's last path part.
 */
#include "audio/AudioTypes.h"
#include "audio/encode/MuxedEncoder.h"

#include <QFile>
#include <taglib/mp4file.h>

void writeMp4GaplessInfo(const QString& path, const QString& info) {
#ifdef _WIN32
    // On Windows the path goes in as UTF-16 wide characters, elsewhere in the local 8-bit
    // encoding; false skips reading audio properties.
    TagLib::MP4::File file(reinterpret_cast<const wchar_t*>(path.utf16()), false);
#else
    const QByteArray name = QFile::encodeName(path);
    TagLib::MP4::File file(name.constData(), false);
#endif
    if (!file.isValid() || !file.tag())
        throw AudioError(QStringLiteral("Cannot complete '%1': not an MP4 file").arg(path.section('/', -1)));
    // Apple's players read the encoder delay and padding from this comment.
    file.tag()->setItem("----:com.apple.iTunes:iTunSMPB",
                        TagLib::MP4::Item(TagLib::StringList(TagLib::String(info.toStdString()))));
    if (!file.save())
        throw AudioError(QStringLiteral("Cannot write '%1'").arg(path.section('/', -1)));
}
