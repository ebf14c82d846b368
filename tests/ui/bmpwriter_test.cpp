// SPDX-License-Identifier: MIT
#include "bmpwriter.h"
#include "exceptions.h"
#include "file_helpers.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Saves small pictures as BMP files and checks the bytes, the file's identity and rights, and the
// error texts. The header test reads the format field by field through le, which puts
// little-endian bytes together from the highest down; the other tests mostly read the picture back
// through Qt. They cover the two ways a file is saved, by a new file that takes its place or by
// writing into the existing one, and what is left on disk when saving fails. Folder listings show
// that no temporary file stays behind.
uint32_t le(const QByteArray& bytes, int at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// A picture whose every pixel differs from its neighbours in each channel.
QImage testPicture(int width, int height)
{
    // qRgb keeps the low eight bits of each channel, so larger pictures wrap: at x = 7 red is 290
    // - 256 = 34.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(10 + 40 * x, 100 + 70 * y, 250 - 20 * x - 3 * y));
    return picture;
}

struct stat statusOf(const QString& path)
{
    // Zeroed first, so a failed stat gives mode, owner and inode 0 instead of leftovers from the
    // stack.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

bool setMode(const QString& path, mode_t mode)
{
    // chmod is not subject to the umask, so the file gets exactly this mode.
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QImage savedPicture(const QString& path)
{
    // Converted to the format of testPicture, so that comparing images compares pixels. An
    // unreadable file gives a null image, which equals no test picture.
    return QImage(path, "BMP").convertToFormat(QImage::Format_RGB32);
}

QString creationMessage(const QString& path, int error)
{
    // Both arguments go into one arg call, so a "%2" inside the path is not taken for a place to
    // fill.
    return QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

// Qt Test runs each private slot as a test, and one whose name ends in _data supplies the rows for
// the slot of the same name. A failed QCOMPARE or QVERIFY returns from the slot at once, so
// anything outside the temporary folder has to be restored before it.
class BmpWriterTest : public QObject {
    Q_OBJECT

private slots:
    void headerAndRows_data()
    {
        // A row is 3 * width bytes rounded up to a multiple of four: width 3 needs 9 and takes 12,
        // width 5 needs 15 and takes 16.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rowSize");
        QTest::newRow("width 1: one byte of padding") << 1 << 4;
        QTest::newRow("width 2: two bytes of padding") << 2 << 8;
        QTest::newRow("width 3: three bytes of padding") << 3 << 12;
        QTest::newRow("width 5: one byte of padding") << 5 << 16;
    }

    void headerAndRows()
    {
        QFETCH(int, width);
        QFETCH(int, rowSize);
        const int height = 3;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bild.bmp"));
        const QImage picture = testPicture(width, height);
        saveBmp(picture, path);

        const QByteArray bytes = readAll(path);
        // 14 bytes of file header and 40 of picture header come before the rows; width 5 gives 54
        // + 16 * 3 = 102 bytes.
        QCOMPARE(bytes.size(), 54 + rowSize * height);
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        QCOMPARE(le(bytes, 2, 4), uint32_t(bytes.size()));
        QCOMPARE(le(bytes, 6, 4), 0u);  // reserved
        QCOMPARE(le(bytes, 10, 4), 54u); // pixel data offset: no colour table
        QCOMPARE(le(bytes, 14, 4), 40u);
        QCOMPARE(le(bytes, 18, 4), uint32_t(width));
        QCOMPARE(le(bytes, 22, 4), uint32_t(height)); // positive: bottom-up
        QCOMPARE(le(bytes, 26, 2), 1u);               // planes
        QCOMPARE(le(bytes, 28, 2), 24u);
        QCOMPARE(le(bytes, 30, 4), 0u); // no compression
        QCOMPARE(le(bytes, 34, 4), uint32_t(rowSize * height));
        QCOMPARE(le(bytes, 38, 4), 0u); // resolution
        QCOMPARE(le(bytes, 42, 4), 0u);
        QCOMPARE(le(bytes, 46, 4), 0u); // colours used
        QCOMPARE(le(bytes, 50, 4), 0u); // important colours

        for (int row = 0; row < height; ++row) {
            const int at = 54 + row * rowSize;
            // The file starts with the lowest row: with height 3, file row 0 is picture row 2.
            const int y = height - 1 - row;
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = picture.pixel(x, y);
                // The channels are stored blue, green, red. The casts are needed because a plain
                // char may be negative.
                QCOMPARE(uint8_t(bytes[at + 3 * x]), uint8_t(qBlue(pixel)));
                QCOMPARE(uint8_t(bytes[at + 3 * x + 1]), uint8_t(qGreen(pixel)));
                QCOMPARE(uint8_t(bytes[at + 3 * x + 2]), uint8_t(qRed(pixel)));
            }
            // Padding has to be zero, not whatever the buffer held before.
            for (int pad = 3 * width; pad < rowSize; ++pad)
                QCOMPARE(bytes[at + pad], '\0');
        }

        // Qt's own reader as an independent check.
        const QImage back(path, "BMP");
        QCOMPARE(back.size(), picture.size());
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32), picture);
    }

    void replacingKeepsTheFilesPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bild.bmp"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("nicht das Bild");
        old.close();
        // 0640 is unlikely to be the mode a new file gets by itself, so the check below shows that
        // it was carried over.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);

        saveBmp(testPicture(4, 2), path);

        QCOMPARE(QImage(path, "BMP").convertToFormat(QImage::Format_RGB32), testPicture(4, 2));
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        // The mask takes away the file type bits, which st_mode holds beside the permissions.
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("bild.bmp")});
    }

    void writingThroughALinkReplacesTheFileItPointsAt()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("ziel.bmp"));
        const QString link = dir.filePath(QStringLiteral("verweis.bmp"));
        QFile(target).open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(target, link));

        saveBmp(testPicture(2, 2), link);

        // The link itself has to survive; putting a new file at its path would turn it into a
        // regular file and leave the target empty.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QImage(target, "BMP").convertToFormat(QImage::Format_RGB32), testPicture(2, 2));
    }

    // Replacing the file by a new one would leave the old picture under its other name.
    void aFileWithASecondNameIsWrittenInPlace_data()
    {
        QTest::addColumn<bool>("throughASymbolicLink");
        QTest::newRow("by its name") << false;
        QTest::newRow("through a symbolic link") << true;
    }

    void aFileWithASecondNameIsWrittenInPlace()
    {
        QFETCH(bool, throughASymbolicLink);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bild.bmp"));
        const QString second = dir.filePath(QStringLiteral("zweiter-name.bmp"));
        const QString link = dir.filePath(QStringLiteral("verweis.bmp"));
        writeFile(path, "ein älteres Bild");
        QVERIFY(setMode(path, 0640));
        // ::link makes a second name for the same file, while QFile::link on the next line makes a
        // symbolic link.
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()) == 0);
        QVERIFY(QFile::link(path, link));
        // Taken before saving: an unchanged inode afterwards proves that the file was written in
        // place and not replaced.
        const ino_t inode = statusOf(path).st_ino;

        saveBmp(testPicture(3, 2), throughASymbolicLink ? link : path);

        QCOMPARE(savedPicture(path), testPicture(3, 2));
        // Read through the other name, which would still show the old content after a replacement.
        QCOMPARE(savedPicture(second), testPicture(3, 2));
        QCOMPARE(statusOf(path).st_ino, inode);
        QCOMPARE(statusOf(path).st_mode & 07777, mode_t(0640));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(folderEntries(dir.path()), QStringList({"bild.bmp", "verweis.bmp", "zweiter-name.bmp"}));
    }

    // The file may be written although no new file may be made beside it.
    void aFolderThatTakesNoNewFileStillLetsItsFilesBeWritten_data()
    {
        QTest::addColumn<bool>("immutable");
        QTest::newRow("immutable folder") << true;
        QTest::newRow("folder without write permission") << false;
    }

    void aFolderThatTakesNoNewFileStillLetsItsFilesBeWritten()
    {
        QFETCH(bool, immutable);
        QTemporaryDir dir;
        // QTemporaryDir gives its folder to its owner alone; the ordinary user below has to be
        // able to enter it.
        QVERIFY(setMode(dir.path(), 0755));
        const QString folder = dir.filePath(QStringLiteral("ordner"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/bild.bmp");
        const QString fresh = folder + QStringLiteral("/neu.bmp");
        writeFile(path, "ein älteres Bild");
        // Writable for everyone, so that only the folder stands in the way of saving.
        QVERIFY(setMode(path, 0666));

        // Root ignores permission bits, so the folder without them is tried by an ordinary user.
        std::optional<QString> replaced, created;
        const auto save = [&] {
            // First the file that exists, which must be written in place, then a new name, which
            // must fail.
            for (auto [name, thrown] : {std::pair{path, &replaced}, std::pair{fresh, &created}}) {
                const auto work = [&] { saveBmp(testPicture(3, 2), name); };
                *thrown = immutable ? whatItThrows(work) : asOrdinaryUser(work);
            }
        };
        if (immutable) {
            ImmutableFolder locked(folder);
            if (!locked.isSet())
                QSKIP("this file system or user cannot make a folder immutable");
            save();
        } else {
            QVERIFY(setMode(folder, 0555));
            save();
            // The permissions come back before any check can return, as QTemporaryDir could not
            // empty the folder without them.
            QVERIFY(setMode(folder, 0755));
        }
        if (!replaced || !created)
            QSKIP("there is no ordinary user to run as");

        QCOMPARE(*replaced, QString());
        QCOMPARE(savedPicture(path), testPicture(3, 2));
        // The reason differs: an immutable folder refuses with EPERM, missing write permission
        // with EACCES.
        QCOMPARE(*created, creationMessage(fresh, immutable ? EPERM : EACCES));
        QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("bild.bmp")});
    }

    // A new file would be the saving user's.
    void aFileOfAnotherOwnerKeepsItsOwner_data()
    {
        QTest::addColumn<bool>("byAnOrdinaryUser");
        QTest::newRow("root saves a file of an ordinary user") << false;
        QTest::newRow("an ordinary user saves a file of root") << true;
    }

    void aFileOfAnotherOwnerKeepsItsOwner()
    {
        QFETCH(bool, byAnOrdinaryUser);
        const std::optional<passwd> user = nobody();
        // Giving a file away takes root, so the test is skipped for everyone else.
        if (::geteuid() != 0 || !user)
            QSKIP("only root can give a file to another user");
        QTemporaryDir dir;
        // The saving user may make new files beside it.
        QVERIFY(setMode(dir.path(), 0777));
        const QString path = dir.filePath(QStringLiteral("bild.bmp"));
        writeFile(path, "ein älteres Bild");
        // The owner is the one who does not save: root's file for the ordinary user, and the
        // ordinary user's file for root.
        const uid_t owner = byAnOrdinaryUser ? 0 : user->pw_uid;
        const gid_t group = byAnOrdinaryUser ? 0 : user->pw_gid;
        if (::chown(QFile::encodeName(path).constData(), owner, group) != 0)
            QSKIP("this system cannot give the file to the other user");
        // Lets the ordinary user write the file of root; without it saving would fail for want of
        // permission.
        QVERIFY(setMode(path, 0666));

        const auto save = [&] { saveBmp(testPicture(3, 2), path); };
        const std::optional<QString> thrown = byAnOrdinaryUser ? asOrdinaryUser(save) : whatItThrows(save);
        if (!thrown)
            QSKIP("there is no ordinary user to run as");
        QCOMPARE(*thrown, QString());
        QCOMPARE(savedPicture(path), testPicture(3, 2));
        QCOMPARE(statusOf(path).st_uid, owner);
        QCOMPARE(statusOf(path).st_gid, group);
        QCOMPARE(statusOf(path).st_mode & 07777, mode_t(0666));
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("bild.bmp")});
    }

    // In place, the picture's size is reserved before the file is touched; a
    // picture smaller than the old file leaves nothing of it at its end.
    void writingInPlaceReservesTheSizeFirst_data()
    {
        // The picture of 100 x 60 takes 54 + 300 * 60 = 18054 bytes, which lies between the two
        // old sizes. A limit of 0 means none.
        QTest::addColumn<int>("oldSize");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("saved");
        QTest::newRow("larger picture, no room: the old file stays") << 5000 << 1000 << false;
        QTest::newRow("larger picture, room enough") << 5000 << 0 << true;
        QTest::newRow("smaller picture: cut to its length") << 50000 << 0 << true;
    }

    void writingInPlaceReservesTheSizeFirst()
    {
        QFETCH(int, oldSize);
        QFETCH(int, limit);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bild.bmp"));
        const QString second = dir.filePath(QStringLiteral("zweiter-name.bmp"));
        QByteArray old(oldSize, 'x');
        old.replace(0, 2, "BM");
        writeFile(path, old);
        // The second name is what makes saveBmp write in place here.
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()) == 0);
        const QImage picture = testPicture(100, 60);
        QString message;
        {
            // The limit holds only inside this block, so reading and comparing afterwards are not
            // affected by it.
            std::optional<FileSizeLimit> limited;
            if (limit > 0)
                limited.emplace(limit);
            message = whatItThrows([&] { saveBmp(picture, path); });
        }
        if (saved) {
            QCOMPARE(message, QString());
            // Starting from 50000 bytes, this exact length shows that the old end was cut off.
            QCOMPARE(readAll(path).size(), 54 + 300 * 60);
            QCOMPARE(savedPicture(second), picture);
        } else {
            QCOMPARE(message, QStringLiteral("Das Bild wurde nicht gespeichert, die Datei \"%1\" ist unverändert. %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
            // Byte for byte the old content: the missing room was noticed before anything was
            // overwritten.
            QCOMPARE(readAll(path), old);
        }
        QCOMPARE(folderEntries(dir.path()), QStringList({"bild.bmp", "zweiter-name.bmp"}));
    }

    void aRelativeNameIsReportedInFull()
    {
        QTemporaryDir dir;
        // A plain file stands where the path needs a folder, so creating the picture fails with
        // ENOTDIR.
        QFile(dir.filePath(QStringLiteral("datei"))).open(QIODevice::WriteOnly);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QString message;
        try {
            saveBmp(testPicture(1, 1), QStringLiteral("datei/bild.bmp"));
        } catch (const EFCreateError& error) {
            message = QString::fromUtf8(error.what());
        }
        // Restored before the comparison, which may return, and before the temporary folder that
        // is now current is deleted.
        QDir::setCurrent(previous);
        QCOMPARE(message, QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                              .arg(dir.filePath(QStringLiteral("datei/bild.bmp")),
                                   QString::fromLocal8Bit(std::strerror(ENOTDIR))));
    }

    void aWriteThatFailsLeavesNoFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bild.bmp"));
        QString message;
        {
            // The picture needs 54 + 300 * 100 = 30054 bytes, so writing stops at the limit of
            // 1000.
            FileSizeLimit limit(1000);
            message = whatItThrows([&] { saveBmp(testPicture(100, 100), path); });
        }
        // Without an old file the text says that none was created, where the in-place test above
        // expects "unverändert".
        QCOMPARE(message, QStringLiteral("Das Bild wurde nicht gespeichert, die Datei \"%1\" wurde nicht angelegt. %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
        QCOMPARE(folderEntries(dir.path()), QStringList());
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the code moc
// generates for it has to be included after it.
QTEST_MAIN(BmpWriterTest)
#include "bmpwriter_test.moc"
