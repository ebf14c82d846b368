// SPDX-License-Identifier: MIT
#include "file_helpers.h"
#include "helpviewer.h"
#include "window_fixture.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's own text for an errno value, in the locale the process runs in, so the expected
// messages are built at run time and not spelled out: ENOENT reads "No such file or directory" in
// the C locale.
QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString creationMessage(const QString& path, int error)
{
    // The arg() overload with two texts fills both places in one pass, so a "%2" inside the path
    // stays as it is and is not taken for the place of the reason.
    return QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2.").arg(path, reason(error));
}

// The expected message when the file was there before and writing the new contents failed, as
// opposed to creationMessage(), where the target could not be opened for writing at all.
QString notSavedMessage(const QString& path, int error)
{
    return QStringLiteral("Das Bild wurde nicht gespeichert, die Datei \"%1\" ist unverändert. %2.").arg(path, reason(error));
}

// The reason a file cannot be created at path, or 0 when it can.
int creationError(const QString& path)
{
    // O_EXCL makes the probe fail with EEXIST for a path that already exists, so the unlink()
    // below can only remove the file made here. A caller with an existing file or folder at path
    // must find the expected error another way.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(QFile::encodeName(path).constData());
    return 0;
}

// A window with its first picture whose save dialog answers with the names given.
struct SaveFixture : UiFixture {
    // Each fixture saves into a folder of its own, so a test can compare the complete folder
    // listing with the names it expects.
    QTemporaryDir dir;
    // The initial names the save dialog was opened with, one for each opening, cancelled ones
    // included.
    QStringList offered;
    // What the dialog returns next; std::nullopt stands for a cancelled dialog.
    std::optional<QString> answer;

    SaveFixture()
    {
        // Replaces the real dialog by a function that notes the name it is offered and returns the
        // prepared answer, so trigger() does not wait for a user.
        form->SaveDialog1.setChooser([this](const QString& initial) {
            offered << initial;
            return answer;
        });
    }

    void saveAs(const std::optional<QString>& name)
    {
        // The answer has to be in place before the trigger, because the chooser reads it while the
        // menu command runs.
        answer = name;
        form->Speichern1->trigger();
    }
};

// Runs with the current folder set to folder.
struct CurrentFolder {
    // The initializer runs before the constructor's body, so this holds the folder from before the
    // change, and the destructor can go back to it.
    QString previous = QDir::currentPath();
    explicit CurrentFolder(const QString& folder) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(previous); }
};

// Both macros have to expand to string literals, because QStringLiteral builds its text at compile
// time.
const QString BuiltHelpFile = QStringLiteral(QUENDOLIN_TEST_HELP_FILE);
const QString PlantedHelpFile = QStringLiteral(QUENDOLIN_TEST_PLANTED_HELP_FILE);

// The copy of the program's help beside this test program, where the program has its own.
QString helpBeside()
{
    // The path is taken from the executable and not from the current folder, which some tests
    // change. It needs the application object to exist.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Quendolin.chm"));
}

// A CHM file's numbers inside its directory: 7 bits a byte, the most
// significant first, the top bit set on every byte but the last.
std::optional<quint64> readEncodedInteger(const QByteArray& bytes, qsizetype& at)
{
    // Reads from position at and leaves at behind the number. The bytes 0x81 0x00 give 1, then 1
    // << 7 | 0 = 128, and the clear top bit of the second byte ends the number.
    quint64 value = 0;
    for (int length = 0; at < bytes.size() && length < 10; ++length) {
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            return value;
    }
    // Reached when the bytes run out or when ten bytes have passed without a last one; at has then
    // moved past the bytes that were read.
    return std::nullopt;
}

// The inverse of readEncodedInteger(), in the shortest form. For 128 the last byte is 0x00 and the
// loop puts 0x81 in front of it; 0 still gives one byte, because the last byte is made before the
// loop.
QByteArray encodedInteger(quint64 value)
{
    QByteArray bytes(1, char(value & 0x7F));
    while (value >>= 7)
        bytes.prepend(char(0x80 | (value & 0x7F)));
    return bytes;
}

// The help file with the length of its entry "/#SYSTEM" raised to claimed
// bytes, in its first directory chunk, whose free space takes up the longer number.
QByteArray withClaimedSystemLength(QByteArray chm, quint64 claimed)
{
    // Reads a little-endian number of size bytes: starting from the highest byte, each step shifts
    // the value up by eight bits and adds the next lower byte.
    const auto number = [&](qsizetype at, int size) {
        quint64 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(chm[at + i]);
        return value;
    };
    // The file header holds the offset of the directory at 0x48. The directory's own header is
    // 0x54 bytes long with the chunk size at 0x10, and the first chunk follows it directly.
    const qsizetype directory = qsizetype(number(0x48, 8));
    const qsizetype chunkSize = qsizetype(number(directory + 0x10, 4));
    const qsizetype chunk = directory + 0x54;
    if (chm.mid(directory, 4) != "ITSP" || chm.mid(chunk, 4) != "PMGL")
        return {};
    const qsizetype freeSpace = qsizetype(number(chunk + 4, 4));
    // The position in the file where the chunk's entries end and its free space begins, not a
    // length. A match for the name at or beyond it is not an entry of this chunk.
    const qsizetype used = chunk + chunkSize - freeSpace;
    // An entry starts with the length of its name, here 8 for "/#SYSTEM", so searching with that
    // byte in front does not match a longer name that merely ends the same way.
    qsizetype at = chm.indexOf(QByteArray("\x08/#SYSTEM"), chunk);
    if (at < 0 || at >= used)
        return {};
    // Skips the length byte and the eight characters of the name. The section and the offset come
    // next and are read only to get past them, which leaves at on the length.
    at += 9;
    if (!readEncodedInteger(chm, at) || !readEncodedInteger(chm, at))
        return {};
    const qsizetype lengthAt = at;
    if (!readEncodedInteger(chm, at))
        return {};
    const QByteArray length = encodedInteger(claimed);
    // The number of extra bytes the new length needs. 2^50 has 51 bits and takes 8 bytes, so an
    // old length of 2 bytes makes the entries grow by 6.
    const qsizetype growth = length.size() - (at - lengthAt);
    if (growth > freeSpace)
        return {};
    const QByteArray rest = chm.mid(at, used - at);
    // The entries behind the length move up by growth bytes, over free space. The replaced range
    // is as long as its replacement, so the file keeps its size and the offsets to everything
    // behind the chunk stay right.
    chm.replace(lengthAt, used + growth - lengthAt, length + rest);
    // The free space shrinks by what the entries gained, so that a reader still finds their end in
    // the right place. It is written back little-endian, lowest byte first.
    const quint32 newFree = quint32(freeSpace - growth);
    for (int i = 0; i < 4; ++i)
        chm[chunk + 4 + i] = char(newFree >> (8 * i));
    return chm;
}

// Moves a file into another folder for as long as it lives.
struct MovedAside {
    QString from, to;
    MovedAside(const QString& file, const QString& folder) : from(file), to(QDir(folder).filePath(QFileInfo(file).fileName()))
    {
        // A failed QVERIFY leaves only this constructor, not the test that creates the object; the
        // test is marked as failed but runs on.
        QVERIFY(QFile::rename(from, to));
    }
    // Puts the file back for the tests that follow. An object of this type has to be destroyed
    // before the temporary folder it moved the file into, or the file is deleted with that folder.
    ~MovedAside() { QFile::rename(to, from); }
};

} // namespace

// Drives the main window through its menu commands to test saving pictures, the information box,
// the help windows and exit. Each test function that needs a window builds its own fixture, so no
// window state passes from one to the next. What they do share is the process and the help file
// beside the program; the current folder, the file-size limit and that file are changed only
// through objects that restore them at the end of their scope. A slot ending in _data supplies the
// rows for the slot of the same name without that ending.
class FilesTest : public QObject {
    Q_OBJECT

private slots:
    // The rule the rows pin down: the name is kept only if it ends in exactly ".bmp", in lower
    // case; otherwise ".bmp" is appended and nothing is removed, so "bild.png" becomes
    // "bild.png.bmp".
    void nameRule_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension") << "/bilder/bild" << "/bilder/bild.bmp";
        QTest::newRow("lower-case .bmp kept") << "/bilder/bild.bmp" << "/bilder/bild.bmp";
        QTest::newRow("upper-case .BMP") << "/bilder/bild.BMP" << "/bilder/bild.BMP.bmp";
        QTest::newRow("mixed case .Bmp") << "/bilder/bild.Bmp" << "/bilder/bild.Bmp.bmp";
        QTest::newRow("other extension") << "/bilder/bild.png" << "/bilder/bild.png.bmp";
        QTest::newRow("bmp without dot") << "/bilder/bildbmp" << "/bilder/bildbmp.bmp";
        QTest::newRow("only the extension") << ".bmp" << ".bmp";
        QTest::newRow("shorter than four") << "bmp" << "bmp.bmp";
        QTest::newRow(".bmp in the folder only") << "/a.bmp/bild" << "/a.bmp/bild.bmp";
    }

    void nameRule()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, saved);
        QCOMPARE(bmpFileName(chosen), saved);
    }

    void saveWritesThePictureOnDisplay_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "bild" << "bild.bmp";
        QTest::newRow(".bmp") << "bild.bmp" << "bild.bmp";
        QTest::newRow(".BMP gets a second extension") << "bild.BMP" << "bild.BMP.bmp";
    }

    void saveWritesThePictureOnDisplay()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        SaveFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.saveAs(f.dir.filePath(typed));
        QCOMPARE(folderEntries(f.dir.path()), QStringList{written});
        const QImage saved(f.dir.filePath(written), "BMP");
        QCOMPARE(saved.size(), QSize(544, 500));
        // QImage's comparison also fails on different pixel formats, so the loaded file is brought
        // to 32 bits before it is compared with the picture on display.
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), f.form->Image1->picture());
        QVERIFY(f.boxes.isEmpty());
    }

    void saveKeepsTheSelectionDrawnOnThePicture()
    {
        SaveFixture f;
        QVERIFY(f.waitForFirstPicture());
        // Presses and moves without releasing, so the selection is still being dragged when the
        // picture is saved.
        QTest::mousePress(f.form->Image1, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(f.form->Image1, QPoint(200, 160));
        QVERIFY(f.form->state.Dragging);
        const QImage shown = f.form->Image1->picture();
        // Makes sure the selection really changed the picture; without this, a save that left the
        // selection out could pass the comparison below.
        QVERIFY(shown != UiFixture::referenceImage(DefaultViewParams, 544, 500, 1000));
        f.saveAs(f.dir.filePath(QStringLiteral("auswahl")));
        QCOMPARE(QImage(f.dir.filePath(QStringLiteral("auswahl.bmp")), "BMP").convertToFormat(QImage::Format_RGB32),
                 shown);
    }

    void theDialogRemembersTheConfirmedName()
    {
        SaveFixture f;
        QVERIFY(f.waitForFirstPicture());
        const QString first = f.dir.filePath(QStringLiteral("erstes"));
        f.saveAs(first);
        f.saveAs(std::nullopt);
        f.saveAs(f.dir.filePath(QStringLiteral("zweites.bmp")));
        f.saveAs(std::nullopt);
        // Four openings: the first starts without a name; the second offers "erstes" and is
        // cancelled; the third therefore offers "erstes" again; the fourth offers "zweites.bmp".
        // The name is remembered as it was confirmed, without the added extension.
        QCOMPARE(f.offered, QStringList({QString(), first, first, f.dir.filePath(QStringLiteral("zweites.bmp"))}));
        QCOMPARE(f.form->SaveDialog1.Filter, QStringLiteral("*.bmp"));
        QCOMPARE(folderEntries(f.dir.path()), QStringList({"erstes.bmp", "zweites.bmp"}));
        QVERIFY(f.boxes.isEmpty());
    }

    // Qt's own dialog takes a double quote for the start of a list of names.
    void aNameWithADoubleQuoteIsSavedAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("quote inside") << "a'b\"c" << "a'b\"c.bmp";
        QTest::newRow("quoted name") << "\"bild\"" << "\"bild\".bmp";
        QTest::newRow("quote at the end") << "bild.bmp\"" << "bild.bmp\".bmp";
        QTest::newRow("no quote") << "bild" << "bild.bmp";
    }

    void aNameWithADoubleQuoteIsSavedAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        SaveFixture f;
        QVERIFY(f.waitForFirstPicture());
        // Without a chooser the command opens the real dialog, which is the point of this test.
        // The name set next makes it start in the test's folder.
        f.form->SaveDialog1.setChooser(nullptr);
        f.form->SaveDialog1.FileName = f.dir.filePath(QStringLiteral("erstes"));
        // Types the name into the real dialog once it shows, and gives up on it after a minute.
        int ticks = 0;
        // trigger() does not return while the modal dialog is open, so the typing has to come from
        // a timer that fires inside the dialog's event loop.
        QTimer typist;
        connect(&typist, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Ticks count only while the dialog is open: 1200 ticks of 50 ms make the minute.
            // Rejecting it then lets trigger() return, so the test fails instead of hanging.
            if (++ticks == 1200) {
                dialog->reject();
                return;
            }
            // The name is typed on the first tick alone; later ticks only count.
            if (ticks > 1)
                return;
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(typed);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        typist.start(50);
        f.form->Speichern1->trigger();
        typist.stop();
        // Zero ticks would mean that the dialog never showed, 1200 that it had to be rejected.
        QVERIFY(ticks > 0 && ticks < 1200);
        QCOMPARE(f.form->SaveDialog1.FileName, f.dir.filePath(typed));
        QCOMPARE(folderEntries(f.dir.path()), QStringList{written});
        QVERIFY(f.boxes.isEmpty());
    }

    void anExistingFileIsReplacedWithoutAQuestion()
    {
        SaveFixture f;
        QVERIFY(f.waitForFirstPicture());
        const QString path = f.dir.filePath(QStringLiteral("bild.bmp"));
        writeFile(path, "ein älteres Bild");
        f.saveAs(path);
        QVERIFY(f.boxes.isEmpty());
        QCOMPARE(QImage(path, "BMP").convertToFormat(QImage::Format_RGB32), f.form->Image1->picture());
        QCOMPARE(folderEntries(f.dir.path()), QStringList{QStringLiteral("bild.bmp")});
    }

    void savingRightAfterAResizeWritesNothing()
    {
        SaveFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->setHeight(400);
        // The resize has dropped the picture. The command still shows its dialog, but with nothing
        // to save it neither creates a file nor reports an error.
        QVERIFY(!f.form->Image1->hasPicture());
        f.saveAs(f.dir.filePath(QStringLiteral("bild")));
        QCOMPARE(f.offered.size(), 1);
        QCOMPARE(folderEntries(f.dir.path()), QStringList());
        QVERIFY(f.boxes.isEmpty());
    }

    void aFileThatCannotBeCreatedIsReported_data()
    {
        // A name is taken relative to the test's folder unless it is absolute, as the one in /sys
        // is. A non-empty second column means that the file exists beforehand and has to keep
        // these contents.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("existing");
        // Root may write anywhere the permission bits forbid, but not below a
        // plain file, nor into sysfs, which refuses new files to everybody.
        QTest::newRow("folder of the system") << "/sys/quendolin-bild.bmp" << QByteArray();
        QTest::newRow("folder that is a file") << "datei/bild.bmp" << QByteArray();
        QTest::newRow("missing folder") << "fehlt/bild.bmp" << QByteArray();
        QTest::newRow("read-only folder") << "nurlesen/bild.bmp" << QByteArray();
        QTest::newRow("read-only file") << "nurlesen.bmp" << QByteArray("ein älteres Bild");
        QTest::newRow("name of a folder") << "ordner.bmp" << QByteArray();
    }

    void aFileThatCannotBeCreatedIsReported()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, existing);
        SaveFixture f;
        QVERIFY(f.waitForFirstPicture());
        QDir folder(f.dir.path());
        writeFile(folder.filePath(QStringLiteral("datei")), "kein Ordner");
        QVERIFY(folder.mkdir(QStringLiteral("nurlesen")));
        QVERIFY(folder.mkdir(QStringLiteral("ordner.bmp")));
        writeFile(folder.filePath(QStringLiteral("nurlesen.bmp")), "ein älteres Bild");
        QVERIFY(::chmod(QFile::encodeName(folder.filePath(QStringLiteral("nurlesen"))).constData(), 0555) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder.filePath(QStringLiteral("nurlesen.bmp"))).constData(), 0444) == 0);
        // Taken after all the preparations, so that any difference later comes from the save.
        const QStringList before = folderEntries(f.dir.path());

        const QString path = folder.absoluteFilePath(name);
        int error = 0;
        // Finds the errno the save should meet. A folder and an existing file are handled apart,
        // because creationError() would report EEXIST for both. For the others it gives the real
        // reason, such as ENOTDIR below the plain file "datei" or ENOENT below the missing
        // "fehlt".
        if (QFileInfo(path).isDir())
            error = EISDIR;
        else if (!existing.isEmpty())
            error = ::access(QFile::encodeName(path).constData(), W_OK) == 0 ? 0 : errno;
        else
            error = creationError(path);
        if (error == 0)
            QSKIP("this user may write there (root ignores permission bits)");

        f.saveAs(path);
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].kind, Application::BoxKind::Error);
        QCOMPARE(f.boxes[0].caption, QStringLiteral("Quendolin"));
        QCOMPARE(f.boxes[0].text, creationMessage(path, error));
        QCOMPARE(folderEntries(f.dir.path()), before);
        if (!existing.isEmpty())
            QCOMPARE(readAll(path), existing);
        else if (!QFileInfo(path).isDir())
            QVERIFY(!QFileInfo::exists(path));
        ::chmod(QFile::encodeName(folder.filePath(QStringLiteral("nurlesen"))).constData(), 0755);
    }

    void aWriteThatFailsPartWayKeepsTheEarlierFile()
    {
        SaveFixture f;
        QVERIFY(f.waitForFirstPicture());
        const QString path = f.dir.filePath(QStringLiteral("bild.bmp"));
        f.saveAs(path);
        const QByteArray earlier = readAll(path);
        // A header of 54 bytes and 500 rows of 544 pixels at 3 bytes each, 816054 bytes in all. A
        // row has 1632 bytes, a multiple of four, so BMP adds no padding.
        QCOMPARE(earlier.size(), 54 + 544 * 3 * 500);

        f.form->rot2->trigger();
        {
            // 100000 bytes are far less than the picture needs, so the write breaks off part way.
            // The limit applies to the whole process, which is why the block ends it before the
            // checks.
            FileSizeLimit limit(100000);
            f.saveAs(path);
        }
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].kind, Application::BoxKind::Error);
        QCOMPARE(f.boxes[0].text, notSavedMessage(path, EFBIG));
        QCOMPARE(readAll(path), earlier);
        QCOMPARE(folderEntries(f.dir.path()), QStringList{QStringLiteral("bild.bmp")});
    }

    // On a full disk the old file stays whole, also where it is written in
    // place, and no left-over file takes the little room there is.
    void aFullDiskLeavesTheOldFileWhole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("one name: through a new file") << "new file";
        QTest::newRow("a second hard link: in place") << "hard link";
        QTest::newRow("an immutable folder: in place") << "immutable";
    }

    void aFullDiskLeavesTheOldFileWhole()
    {
        QFETCH(QString, how);
        SaveFixture f;
        QVERIFY(f.waitForFirstPicture());
        // Mounted over the fixture's folder and declared after the fixture, so it is unmounted
        // before the temporary folder is removed.
        SmallFileSystem disk(f.dir.path(), "2m");
        if (!disk.isMounted())
            QSKIP("mounting a small tmpfs needs root; the full-disk case is not tried");
        const QString folder = f.dir.filePath(QStringLiteral("ordner"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/alt.bmp");
        // The old file is smaller than the 816054 bytes of the picture, so even overwriting it in
        // place would need more room than it already holds.
        QByteArray old(100000, 'x');
        old.replace(0, 2, "BM");
        writeFile(path, old);
        QStringList entries{QStringLiteral("alt.bmp")};
        if (how == QStringLiteral("hard link")) {
            QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(folder + "/zweit.bmp").constData()) == 0);
            entries << QStringLiteral("zweit.bmp");
        }
        // Declared after the disk, so the folder becomes changeable again before the file system
        // is unmounted. It is locked only once the old file is inside, since no entry can be added
        // afterwards.
        std::optional<ImmutableFolder> locked;
        if (how == QStringLiteral("immutable")) {
            locked.emplace(folder);
            if (!locked->isSet())
                QSKIP("this kernel's tmpfs cannot make a folder immutable");
        }
        // Comes last, because nothing more can be created once the disk is full. The filler lies
        // beside the folder under test, so it does not show in that folder's listing and is not
        // stopped by the lock.
        QVERIFY(disk.fill(QStringLiteral("voll")));

        f.saveAs(path);
        QCOMPARE(readAll(path), old);
        QCOMPARE(folderEntries(folder), entries);
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].kind, Application::BoxKind::Error);
        QCOMPARE(f.boxes[0].text, notSavedMessage(path, ENOSPC));
    }

    void informationShowsItsText()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        const QByteArray expected = " Information:\r\n\r\n Quendolin - die Mandelbrotmenge\r\n Version: 2.1\r\n"
                                    " Datum: 9. Oktober 2008 -\r\n             5. Juni    2021\r\n"
                                    " Die Quendolin-Entwickler\r\n Quelltext: Quendolin-Projekt";
        f.form->Information1->trigger();
        QVERIFY(f.form->GroupBox2->isVisible());
        QCOMPARE(f.form->StaticText1->text().toUtf8(), expected);
        QCOMPARE(f.form->StaticText1->textFormat(), Qt::PlainText);

        // Choosing the command again while the box is open must neither close it nor build a
        // second one, and must not start another pass.
        f.form->Information1->trigger();
        QVERIFY(f.form->GroupBox2->isVisible());
        QCOMPARE(f.form->StaticText1->text().toUtf8(), expected);
        QCOMPARE(f.form->ClientArea->findChildren<QGroupBox*>(QStringLiteral("GroupBox2")).size(), 1);
        QCOMPARE(f.form->state.passesStarted, 1u);
        QVERIFY(f.boxes.isEmpty());
    }

    void informationClosesWithItsButtonAndEscape()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->Information1->trigger();
        // The focus is put on the button first, so that the check below proves that closing the
        // box gives it back to the window.
        f.form->Button3->setFocus();
        QTest::mouseClick(f.form->Button3, Qt::LeftButton);
        QVERIFY(!f.form->GroupBox2->isVisible());
        QVERIFY(f.form->hasFocus());

        f.form->Setzen1->trigger();
        f.form->Information1->trigger();
        // One press of Escape closes both open boxes, and the whole test produces a single beep.
        QTest::keyClick(f.form.get(), Qt::Key_Escape);
        QVERIFY(!f.form->GroupBox2->isVisible());
        QVERIFY(!f.form->GroupBox1->isVisible());
        QCOMPARE(f.beeps, 1);
    }

    void helpOpensTheDefaultTopicOfTheHelpFile()
    {
        UiFixture f;
        QVERIFY(QFileInfo::exists(helpBeside()));
        f.form->Hilfe1->trigger();
        QVERIFY(f.boxes.isEmpty());
        QCOMPARE(helpWindows().size(), 1);
        // The QPointer becomes null when the window is deleted, which lets the end of the test
        // tell a deleted window from a hidden one.
        QPointer<QWidget> window = helpWindows().constFirst();
        QVERIFY(window->isWindow());
        QVERIFY(window->parentWidget() == nullptr);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Quendolin-Hilfe"));
        auto* browser = window->findChild<QTextBrowser*>();
        QVERIFY(browser);
        QCOMPARE(browser->source(), QUrl(QStringLiteral("chm:/index.html")));
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Quendolin – die Mandelbrotmenge")));

        // A link inside the file leads to its page; one to the outside leads nowhere.
        browser->setSource(browser->source().resolved(QUrl(QStringLiteral("menues.html#parameter"))));
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Die Menüs und ihre Befehle")));
        browser->setSource(QUrl(QStringLiteral("https://example.org/")));
        // The browser is still on the page it showed before the outside link was tried.
        QCOMPARE(browser->source().path(), QStringLiteral("/menues.html"));
        for (const QUrl& outside : {QUrl::fromLocalFile(BuiltHelpFile), QUrl(QStringLiteral("Quendolin.chm"))})
            QVERIFY(browser->document()->resource(QTextDocument::ImageResource, outside).toByteArray().isEmpty());

        // Asking again brings the same window back to the start page.
        f.form->Hilfe1->trigger();
        QCOMPARE(helpWindows(), QList<QWidget*>{window.data()});
        QCOMPARE(browser->source(), QUrl(QStringLiteral("chm:/index.html")));

        CloseAllHelpWindows();
        QVERIFY(helpWindows().isEmpty());
        QVERIFY(window.isNull());
    }

    // A help file in the folder the program starts from (a download folder)
    // must not stand in for the program's own.
    void aHelpFilePlantedInTheCurrentFolderIsIgnored()
    {
        UiFixture f;
        QVERIFY(QFileInfo::exists(PlantedHelpFile));
        CurrentFolder here(QFileInfo(PlantedHelpFile).path());
        f.form->Hilfe1->trigger();
        QVERIFY(f.boxes.isEmpty());
        QCOMPARE(helpWindows().size(), 1);
        QWidget* window = helpWindows().constFirst();
        QCOMPARE(window->windowTitle(), QStringLiteral("Quendolin-Hilfe"));
        QVERIFY(window->findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("Quendolin – die Mandelbrotmenge")));
        CloseAllHelpWindows();

        // Nor when the program's own is missing.
        QTemporaryDir aside;
        // Declared after the temporary folder, so the help file is moved back before that folder
        // is deleted. The current folder is still the one with the planted file.
        MovedAside moved(helpBeside(), aside.path());
        f.form->Hilfe1->trigger();
        QVERIFY(helpWindows().isEmpty());
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].text, QStringLiteral("Die Hilfedatei \"Quendolin.chm\" wurde nicht gefunden."));
    }

    // A length the file claims is not allocated before it is checked against
    // the file: 2^50 bytes would end the program.
    void aLengthBeyondTheFileIsNotAllocated()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Beschaedigt.chm"));
        // 2^50 is far beyond the size of the file. An empty result means that the entry was not
        // found or that its chunk had no room for the longer number.
        const QByteArray damaged = withClaimedSystemLength(readAll(BuiltHelpFile), quint64(1) << 50);
        QVERIFY(!damaged.isEmpty());
        writeFile(path, damaged);
        UiFixture f;
        QWidget* window = HtmlHelp(nullptr, QFile::encodeName(path).constData(), HH_DISPLAY_TOPIC, 0);
        QVERIFY(f.boxes.isEmpty());
        QVERIFY(window);
        // Without its #SYSTEM entry the file has no title, and its start page is index.html.
        QCOMPARE(window->windowTitle(), QStringLiteral("Beschaedigt.chm"));
        QVERIFY(window->findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("Quendolin – die Mandelbrotmenge")));
        CloseAllHelpWindows();
    }

    void aMissingHelpFileIsReported()
    {
        // A copy in one of the later folders would be found and opened, and the message would
        // never appear, so the test is skipped then.
        for (const QString& folder : helpFolders().mid(1))
            if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Quendolin.chm"))))
                QSKIP("a help file is installed where the program looks for it");
        QTemporaryDir aside;
        MovedAside moved(helpBeside(), aside.path());
        UiFixture f;
        f.form->Hilfe1->trigger();
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].kind, Application::BoxKind::Plain);
        QCOMPARE(f.boxes[0].caption, QStringLiteral("Quendolin"));
        QCOMPARE(f.boxes[0].text, QStringLiteral("Die Hilfedatei \"Quendolin.chm\" wurde nicht gefunden."));
        QVERIFY(helpWindows().isEmpty());
    }

    void exitClosesTheHelpWindowsAndTheWindow()
    {
        UiFixture f;
        f.form->Hilfe1->trigger();
        QCOMPARE(helpWindows().size(), 1);
        QPointer<QWidget> window = helpWindows().constFirst();
        f.form->Beenden1->trigger();
        QVERIFY(window.isNull());
        QVERIFY(!f.form->isVisible());
        QVERIFY(f.boxes.isEmpty());
    }

    // During a pass the help windows go at once, the window once the pass has ended.
    void exitDuringAPassClosesTheHelpWindowsAtOnce()
    {
        UiFixture f;
        QVERIFY(f.waitForFirstPicture());
        f.form->Hilfe1->trigger();
        QPointer<QWidget> window = helpWindows().constFirst();
        // Both states are noted inside the callback, because after the pass it could no longer be
        // told when the help window went.
        bool helpClosedAtOnce = false;
        bool mainVisibleAfterExit = false;
        f.duringPasses([&](int column) {
            if (column < 50)
                return true;
            // From column 50 on, exit is chosen in the middle of the pass. The states are read
            // before Escape is sent, so the key cannot influence them.
            f.form->Beenden1->trigger();
            helpClosedAtOnce = window.isNull();
            mainVisibleAfterExit = f.form->isVisible();
            QTest::keyClick(f.form.get(), Qt::Key_Escape);
            return false;
        });
        f.form->rot2->trigger();
        QVERIFY(helpClosedAtOnce);
        QVERIFY(mainVisibleAfterExit);
        // The main window closes only after the pass has ended, so the test waits for it with the
        // event loop running.
        QTRY_VERIFY_WITH_TIMEOUT(!f.form->isVisible(), UiFixture::Deadline);
        QVERIFY(f.boxes.isEmpty());
    }
};

// Creates the QApplication that the widgets need and runs the slots. The generated code included
// below is required because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(FilesTest)
#include "files_test.moc"
