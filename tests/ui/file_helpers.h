// SPDX-License-Identifier: MIT
#pragma once

// Helpers of the tests that write files.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Lowers the file-size limit of the process for as long as it lives, with
// SIGXFSZ ignored, so that a write past the limit fails with EFBIG instead of
// ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// Every entry of a folder, hidden ones included, so that a left-over temporary file shows.
inline QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes a folder immutable (no entry may be added, removed or renamed) for as
// long as it lives; isSet() is false where the file system or the user cannot.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const QString& folder) : folder_(QFile::encodeName(folder)) { set_ = change(true); }
    ~ImmutableFolder()
    {
        if (set_)
            change(false);
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    bool isSet() const { return set_; }

private:
    bool change(bool on)
    {
        const int fd = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QByteArray folder_;
    bool set_ = false;
};

// A tmpfs of a few MiB mounted on a folder for as long as it lives, to fill
// up; isMounted() is false where this user may not mount (only root may).
class SmallFileSystem {
public:
    SmallFileSystem(const QString& folder, const char* size) : folder_(QFile::encodeName(folder))
    {
        const QByteArray options = QByteArray("mode=0755,size=") + size;
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return mounted_; }

    // Writes a file of that name until the file system has no room left.
    bool fill(const QString& name) const
    {
        const int fd = ::open((folder_ + '/' + QFile::encodeName(name)).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        ssize_t written;
        do
            written = ::write(fd, block.constData(), block.size());
        while (written > 0);
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    QByteArray folder_;
    bool mounted_ = false;
};

// The user "nobody", whom root can become to act as an ordinary user.
inline std::optional<passwd> nobody()
{
    const passwd* entry = ::getpwnam("nobody");
    return entry ? std::optional<passwd>(*entry) : std::nullopt;
}

// The text of what work throws, or an empty text.
inline QString whatItThrows(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Runs work as an ordinary user: in a child process as "nobody" when this
// process is root's, else right here. Returns the text of what work threw, or
// an empty text; nothing when it could not run.
inline std::optional<QString> asOrdinaryUser(const std::function<void()>& work)
{
    if (::geteuid() != 0)
        return whatItThrows(work);
    const std::optional<passwd> user = nobody();
    int channel[2];
    if (!user || ::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0)
            ::_exit(2);
        const QByteArray text = whatItThrows(work).toUtf8();
        const bool sent = ::write(channel[1], text.constData(), text.size()) == text.size();
        ::_exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return QString::fromUtf8(text);
}
