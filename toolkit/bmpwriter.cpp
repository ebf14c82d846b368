// SPDX-License-Identifier: MIT
#include "bmpwriter.h"

#include "exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t FileHeaderSize = 14;
constexpr uint32_t InfoHeaderSize = 40;
constexpr uint32_t BytesPerPixel = 3;

// The operating system's description of an error, without trailing blanks and full stops.
QString osReason(int error)
{
    char buffer[256];
    QString reason = QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
    while (!reason.isEmpty() && (reason.back() == u' ' || reason.back() == u'.'))
        reason.chop(1);
    return reason;
}

[[noreturn]] void throwCreateError(const QString& absoluteName, int error)
{
    const QString text =
        QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(absoluteName, osReason(error));
    throw EFCreateError(text.toStdString());
}

[[noreturn]] void throwWriteError()
{
    throw EWriteError("Stream-Schreibfehler");
}

// For a save that failed before it touched anything: the old file, if there
// was one, is as it was, and the user should know that as well as why.
[[noreturn]] void throwNotSaved(const QString& absoluteName, bool existed, int error)
{
    const QString text = existed
        ? QStringLiteral("Das Bild wurde nicht gespeichert, die Datei \"%1\" ist unverändert. %2")
        : QStringLiteral("Das Bild wurde nicht gespeichert, die Datei \"%1\" wurde nicht angelegt. %2");
    throw EWriteError(text.arg(absoluteName, osReason(error)).toStdString());
}

void put16(std::vector<unsigned char>& out, uint32_t value)
{
    out.push_back(value & 0xFF);
    out.push_back((value >> 8) & 0xFF);
}

void put32(std::vector<unsigned char>& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Writes all of data; false with errno set when the system refuses part of it.
bool writeAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Each row of pixels takes a whole number of 4-byte words.
uint64_t rowBytes(const QImage& picture) { return (uint64_t(picture.width()) * BytesPerPixel + 3) / 4 * 4; }

// The size of the file for the picture, which its header must hold in 32 bits.
uint64_t bmpFileSize(const QImage& picture)
{
    return FileHeaderSize + InfoHeaderSize + rowBytes(picture) * uint64_t(picture.height());
}

// Encodes the picture and writes it; false when a write fails.
bool writeBmp(int fd, const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const uint32_t width = static_cast<uint32_t>(image.width());
    const uint32_t height = static_cast<uint32_t>(image.height());
    const auto rowSize = static_cast<uint32_t>(rowBytes(image));
    const uint32_t pixelBytes = rowSize * height;

    std::vector<unsigned char> out;
    out.reserve(FileHeaderSize + InfoHeaderSize);
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<uint32_t>(bmpFileSize(image)));
    put32(out, 0); // two reserved words
    put32(out, FileHeaderSize + InfoHeaderSize);
    put32(out, InfoHeaderSize);
    put32(out, width);
    put32(out, height); // positive: the bottom row comes first
    put16(out, 1);      // planes
    put16(out, BytesPerPixel * 8);
    put32(out, 0); // no compression
    put32(out, pixelBytes);
    put32(out, 0); // horizontal resolution
    put32(out, 0); // vertical resolution
    put32(out, 0); // colours used: no table
    put32(out, 0); // important colours
    if (!writeAll(fd, out.data(), out.size()))
        return false;

    // Rows are gathered into blocks of about 64 KiB to keep the number of system calls small.
    constexpr size_t BlockSize = 65536;
    std::vector<unsigned char> block;
    block.reserve(BlockSize + rowSize);
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (uint32_t x = 0; x < width; ++x) {
            block.push_back(static_cast<unsigned char>(qBlue(line[x])));
            block.push_back(static_cast<unsigned char>(qGreen(line[x])));
            block.push_back(static_cast<unsigned char>(qRed(line[x])));
        }
        block.resize(block.size() + (rowSize - width * BytesPerPixel), 0);
        if (block.size() >= BlockSize || y == 0) {
            if (!writeAll(fd, block.data(), block.size()))
                return false;
            block.clear();
        }
    }
    return true;
}

// Creates a file of a name of its own in folder, with the permissions a new
// file gets; returns its descriptor, or -1 with errno set.
int createTemporary(const QByteArray& folder, QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/.quendolin-" + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Makes sure the file has room for size bytes before a byte of it is
// overwritten; returns 0, or the reason why the room cannot be had, with the
// file as it was. The plain reservation lengthens the file, which also meets
// the process's file-size limit; a file system that only reserves without
// lengthening gets that, and one that cannot reserve space at all is written
// without the reservation (the help page on saving says so).
int reserve(int fd, off_t oldSize, off_t size)
{
    int error = 0;
    for (const int mode : {0, FALLOC_FL_KEEP_SIZE}) {
        int result;
        do
            result = ::fallocate(fd, mode, 0, size);
        while (result != 0 && errno == EINTR);
        if (result == 0)
            return 0;
        error = errno;
        if (error != EOPNOTSUPP)
            break;
    }
    if (error == EOPNOTSUPP || error == ENOSYS)
        return 0;
    // A reservation that failed part of the way may have lengthened the file.
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_size != oldSize)
        (void)!::ftruncate(fd, oldSize);
    return error;
}

// Writes the picture into the file itself, for where a new file may not
// replace it. The file is opened without emptying it and its new size is
// reserved first, so that a full disk leaves the old picture whole; then the
// file is written, cut to the picture's length and synced.
void writeInPlace(const QImage& picture, const QByteArray& target, const QString& absoluteName)
{
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throwCreateError(absoluteName, errno);
    struct stat opened {};
    // A device or a pipe has no size to reserve or cut and nothing to sync.
    const bool plainFile = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    const auto size = static_cast<off_t>(bmpFileSize(picture));
    if (plainFile) {
        if (const int error = reserve(fd, opened.st_size, size); error != 0) {
            ::close(fd);
            throwNotSaved(absoluteName, true, error);
        }
    }
    const bool written = writeBmp(fd, picture) && (!plainFile || (::ftruncate(fd, size) == 0 && ::fsync(fd) == 0));
    if (::close(fd) != 0 || !written)
        throwWriteError();
}

// Gives a new file the owner and permissions of the file it is to replace;
// false when the owner cannot be kept, as only a privileged user may give a
// file away.
bool takeOwnerAndMode(int fd, const struct stat& existing)
{
    struct stat created {};
    if (::fstat(fd, &created) != 0)
        return false;
    if ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid)
        && ::fchown(fd, existing.st_uid, existing.st_gid) != 0)
        return false;
    return ::fchmod(fd, existing.st_mode & 07777) == 0;
}

// The folder, not the file, refuses: no new file, or no renaming, may be made there.
bool refusedByTheFolder(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == EBUSY;
}

} // namespace

void saveBmp(const QImage& picture, const QString& fileName)
{
    const QString absoluteName = QFileInfo(fileName).absoluteFilePath();
    if (bmpFileSize(picture) > UINT32_MAX)
        throwWriteError(); // the file's size field cannot hold it

    QByteArray target = QFile::encodeName(absoluteName);
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (!exists && errno != ENOENT)
        throwCreateError(absoluteName, errno);
    if (exists) {
        // Replacing a device or a pipe would remove it, and replacing a file
        // with a second name would leave the old picture under that name.
        if (!S_ISREG(existing.st_mode) || existing.st_nlink > 1) {
            writeInPlace(picture, target, absoluteName);
            return;
        }
        // Asking for write access changes nothing yet, and a file we could not write is left alone.
        const int probe = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (probe < 0)
            throwCreateError(absoluteName, errno);
        ::close(probe);
        // Through a symbolic link the file it points at is replaced, not the link.
        if (char* real = ::realpath(target.constData(), nullptr)) {
            target = real;
            std::free(real);
        }
    }

    const int slash = target.lastIndexOf('/');
    QByteArray temporary;
    const int fd = createTemporary(slash > 0 ? target.left(slash) : QByteArray("/"), temporary);
    if (fd < 0) {
        const int error = errno;
        if (exists && refusedByTheFolder(error)) {
            writeInPlace(picture, target, absoluteName);
            return;
        }
        throwCreateError(absoluteName, error);
    }
    if (exists && !takeOwnerAndMode(fd, existing)) {
        ::close(fd);
        ::unlink(temporary.constData());
        writeInPlace(picture, target, absoluteName);
        return;
    }
    bool written = writeBmp(fd, picture) && ::fsync(fd) == 0;
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.constData());
        throwNotSaved(absoluteName, exists, error != 0 ? error : EIO);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        if (exists && refusedByTheFolder(error)) {
            writeInPlace(picture, target, absoluteName);
            return;
        }
        throwCreateError(absoluteName, error);
    }
}
