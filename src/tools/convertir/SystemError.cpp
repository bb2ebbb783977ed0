// A system error (an errno value) said in Spanish, as every message of the
// tool is.
#include "tools/convertir/SystemError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace jet {

// Several codes share one phrase (EACCES with EPERM, ENOSPC with EDQUOT, EMFILE with ENFILE, EBUSY
// with ETXTBSY), so a caller cannot tell those pairs apart from the text.
QString systemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("acceso denegado");
    case EROFS:
        return QStringLiteral("el disco es de solo lectura");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("el disco está lleno");
    case ENOENT:
        return QStringLiteral("no existe");
    case EEXIST:
        return QStringLiteral("ya existe");
    case ENOTDIR:
        return QStringLiteral("una parte de la ruta no es una carpeta");
    case EISDIR:
        return QStringLiteral("es una carpeta");
    case EIO:
        return QStringLiteral("error de lectura o escritura en el disco");
    case EXDEV:
        return QStringLiteral("está en otro disco");
    case ENAMETOOLONG:
        return QStringLiteral("el nombre es demasiado largo");
    case ELOOP:
        return QStringLiteral("demasiados enlaces simbólicos en la ruta");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("hay demasiados archivos abiertos");
    case ENOMEM:
        return QStringLiteral("falta memoria");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("el archivo está en uso");
    default:
        // Any other code gives its number and the C library's own text for it, decoded with the
        // local 8-bit encoding, so this text may be in the system's language.
        return QStringLiteral("error del sistema %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

bool readFileStart(const QString &path, qsizetype size, QByteArray *bytes, QString *error)
{
    // O_CLOEXEC keeps the descriptor out of any child process started while it is open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = systemErrorText(errno);
        // *error is written only on failure, and *bytes is left untouched then.
        return false;
    }
    // The buffer is made at the full size asked for and truncated to what was read, so a file
    // shorter than size gives fewer bytes and still succeeds.
    QByteArray read(size, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, read.data() + done, size_t(size - done));
        // A read cut short by a signal is retried, not reported; a short read also loops,
        // continuing at done.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = systemErrorText(errno);
            ::close(fd);
            return false;
        }
        // End of file ends the loop early: an empty file gives an empty array and true.
        if (got == 0)
            break;
        done += got;
    }
    ::close(fd);
    read.truncate(done);
    *bytes = read;
    return true;
}

} // namespace jet
