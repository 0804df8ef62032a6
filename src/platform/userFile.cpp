/*
 * Reads small text files that users edit. readUserFileBytes opens the path without blocking,
 * refuses anything that is not a regular file, and reads it in chunks under a byte limit; it
 * returns nullopt for an absent file. decodeUserText drops a UTF-8 mark, refuses NUL bytes,
 * decodes as UTF-8 or from the code page, and splits the text into lines without line ends.
 * readUserTextFile joins the two and turns an absent file into an error, while findSiteFile
 * chooses which path to read.
 */
#include "platform/userFile.h"

#include "platform/codePage.h"
#include "platform/systemError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

QString describe(const QString& fileName, int line, const QString& problem) {
    return line > 0 ? u"%1, line %2: %3"_s.arg(fileName).arg(line).arg(problem) : fileName + u": "_s + problem;
}

constexpr QByteArrayView utf8Mark("\xEF\xBB\xBF");

// Rounds down: 1.5 MiB shows as "1 MiB", and 100 bytes as "0 KiB".
QString sizeText(qint64 bytes) {
    return bytes >= (1 << 20) ? u"%1 MiB"_s.arg(bytes >> 20) : u"%1 KiB"_s.arg(bytes >> 10);
}

// Owns a descriptor and closes it when the scope ends, including when the code below throws.
// Copying is deleted so the descriptor is closed only once.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

UserFileError::UserFileError(const QString& fileName, int line, const QString& problem)
    : Error(describe(fileName, line, problem))
    , m_fileName(fileName)
    , m_line(line)
    , m_problem(problem) {}

std::optional<QByteArray> readUserFileBytes(const QString& fileName, qint64 maxBytes) {
    const QByteArray path = QFile::encodeName(fileName);
    // O_NONBLOCK: opening a FIFO for reading waits for a writer otherwise. O_NOCTTY: a terminal
    // named by mistake must not become the program's own.
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        // A dangling symlink also gives ENOENT. lstat tells it apart, so the message names the
        // missing target instead of the file counting as absent.
        if (error == ENOENT) {
            struct stat link {};
            if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
                throw UserFileError(fileName, 0,
                                    u"a link to %1, which does not exist"_s.arg(QFileInfo(fileName).symLinkTarget()));
            }
            return std::nullopt;
        }
        // A path through something that is not a folder counts as absent.
        if (error == ENOTDIR) {
            return std::nullopt;
        }
        throw UserFileError(fileName, 0, u"cannot be read: "_s + systemErrorText(error));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        throw UserFileError(fileName, 0, u"cannot be read: "_s + systemErrorText(errno));
    }
    // Checked on the open descriptor, so the type tested is the type of the file actually read.
    if (!S_ISREG(st.st_mode)) {
        throw UserFileError(fileName, 0,
                            S_ISDIR(st.st_mode)    ? u"a folder, not a file"_s
                            : S_ISFIFO(st.st_mode) ? u"a pipe, not a file"_s
                                                   : u"not a regular file (a device or a socket)"_s);
    }
    const QString tooLarge = u"larger than %1; this is not such a file"_s.arg(sizeText(maxBytes));
    // The size is checked before reading, and again while reading in case the file grows between
    // fstat and read.
    if (st.st_size > maxBytes) {
        throw UserFileError(fileName, 0, tooLarge);
    }
    QByteArray bytes;
    // The fstat size serves only as a hint; reading goes on until read() returns 0.
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw UserFileError(fileName, 0, u"cannot be read: "_s + systemErrorText(errno));
        }
        if (n == 0) {
            return bytes;
        }
        // Checked before appending, so the buffer never holds more than maxBytes.
        if (bytes.size() + n > maxBytes) {
            throw UserFileError(fileName, 0, tooLarge);
        }
        bytes.append(chunk, n);
    }
}

QString findSiteFile(const QString& programDirectory, const QString& fileName, const QString& systemFile) {
    const auto present = [](const QString& path) {
        const QFileInfo info(path);
        // A dangling link counts as present, so it is chosen and then reported by the read rather
        // than passed over for the system file.
        return info.exists() || info.isSymLink();
    };
    const QString beside = programDirectory + u'/' + fileName;
    if (present(beside)) {
        return beside;
    }
    return !systemFile.isEmpty() && present(systemFile) ? systemFile : QString();
}

// Returns the 1-based line of the first NUL by counting newlines before it, or 0 when there is
// none.
int lineOfFirstNul(QByteArrayView bytes) {
    const qsizetype at = bytes.indexOf('\0');
    if (at < 0) {
        return 0;
    }
    return static_cast<int>(std::count(bytes.begin(), bytes.begin() + at, '\n')) + 1;
}

UserText decodeUserText(const QString& fileName, QByteArrayView bytes) {
    UserText text;
    text.marked = bytes.startsWith(utf8Mark);
    if (text.marked) {
        bytes = bytes.sliced(utf8Mark.size());
    }
    if (const int line = lineOfFirstNul(bytes); line > 0) {
        throw UserFileError(fileName, line, u"a NUL byte; this is not a text file (UTF-16?)"_s);
    }
    QString decoded;
    const bool beyondAscii = std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
    if (text.marked || beyondAscii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        decoded = utf8(bytes);
        // A marked file is taken as UTF-8 even if decoding hit errors. Unmarked bytes count as
        // UTF-8 only when they decode without error; otherwise the code-page decoding below
        // replaces the result.
        text.utf8 = text.marked || !utf8.hasError();
    }
    if (!text.utf8) {
        decoded = fromCodePage(bytes);
    }
    // One final line end is dropped, so "a\nb\n" gives two lines rather than three.
    if (decoded.endsWith(u'\n')) {
        decoded.chop(1);
    }
    // An empty file gives no lines rather than one empty line.
    if (decoded.isEmpty() && bytes.isEmpty()) {
        return text;
    }
    text.lines = decoded.split(u'\n');
    for (QString& line : text.lines) {
        // Strips the CR of each CRLF line end; a CR inside a line is kept.
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    return text;
}

UserText readUserTextFile(const QString& fileName, qint64 maxBytes) {
    const std::optional<QByteArray> bytes = readUserFileBytes(fileName, maxBytes);
    // Here an absent file becomes an error.
    if (!bytes) {
        throw UserFileError(fileName, 0, u"no such file"_s);
    }
    return decodeUserText(fileName, *bytes);
}

} // namespace corvane
