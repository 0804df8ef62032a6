/*
 * Writes text to C streams in three ways: escaped lines for messages, raw UTF-8 lines for data,
 * and unescaped text for the program's own help and version. printable does the escaping,
 * printLine adds the line end after it, and Messages puts the program's name in front.
 */
#include "app/cli/terminal.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane::cli {

QString printable(const QString& text) {
    QString shown = text;
    // Only one line end is dropped, so "a\n\n" becomes "a\n" and is then shown as a\n.
    if (shown.endsWith(u'\n')) {
        shown.chop(shown.endsWith(u"\r\n"_s) ? 2 : 1);
    }
    QString out;
    out.reserve(shown.size());
    for (const QChar c : shown) {
        const char16_t u = c.unicode();
        if (u == u'\t') {
            out += u"\\t"_s;
        } else if (u == u'\r') {
            out += u"\\r"_s;
        } else if (u == u'\n') {
            out += u"\\n"_s;
        } else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) {
            out += u"\\x"_s + QString::number(u, 16).rightJustified(2, u'0');
        } else {
            out += c;
        }
    }
    return out;
}

void printLine(FILE* stream, const QString& text) {
    const QByteArray bytes = printable(text).toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void printDataLine(FILE* stream, const QString& text) {
    printDataBytes(stream, text.toUtf8());
}

void printDataBytes(FILE* stream, QByteArrayView utf8) {
    const QByteArray bytes = utf8.toByteArray() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void printText(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void Messages::say(const QString& text) const {
    printLine(m_stream, m_program + u": "_s + text);
}

} // namespace corvane::cli
