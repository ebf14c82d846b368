// SPDX-License-Identifier: MIT
#include "helpviewer.h"

#include "application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <chm_lib.h>

#include <memory>
#include <optional>
#include <utility>

namespace {

// Links inside a help file use this scheme; anything else lies outside it.
const QString Scheme = QStringLiteral("chm");

// The #SYSTEM entries that name the default topic and the title.
constexpr uint16_t SystemDefaultTopic = 2;
constexpr uint16_t SystemTitle = 3;

class ChmArchive {
public:
    explicit ChmArchive(const QString& path)
        : handle_(chm_open(QFile::encodeName(path).constData())), fileSize_(QFileInfo(path).size())
    {
    }
    ~ChmArchive()
    {
        if (handle_)
            chm_close(handle_);
    }
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    bool isOpen() const { return handle_ != nullptr; }

    // The contents of a file inside the archive, by its path from the root.
    std::optional<QByteArray> read(const QString& path) const
    {
        chmUnitInfo unit{};
        const QByteArray name = (path.startsWith(u'/') ? path : u'/' + path).toUtf8();
        if (!handle_ || chm_resolve_object(handle_, name.constData(), &unit) != CHM_RESOLVE_SUCCESS)
            return std::nullopt;
        // The length is only what the file claims. One beyond the whole file
        // is taken for damage, so that no file can make us allocate without
        // bound; the pages of a help file are far smaller than the file.
        if (unit.length > static_cast<LONGUINT64>(fileSize_))
            return std::nullopt;
        QByteArray data(static_cast<qsizetype>(unit.length), Qt::Uninitialized);
        const LONGINT64 got = chm_retrieve_object(handle_, &unit, reinterpret_cast<unsigned char*>(data.data()), 0,
                                                  static_cast<LONGINT64>(unit.length));
        if (got != static_cast<LONGINT64>(unit.length))
            return std::nullopt;
        return data;
    }

    // A text entry of the #SYSTEM file: after a 4-byte version, entries of a
    // 16-bit code, a 16-bit length and that many bytes, all little-endian.
    QString systemEntry(uint16_t code) const
    {
        const std::optional<QByteArray> system = read(QStringLiteral("/#SYSTEM"));
        if (!system)
            return {};
        const auto* bytes = reinterpret_cast<const unsigned char*>(system->constData());
        for (qsizetype at = 4; at + 4 <= system->size();) {
            const uint16_t entryCode = bytes[at] | bytes[at + 1] << 8;
            const qsizetype length = bytes[at + 2] | bytes[at + 3] << 8;
            if (at + 4 + length > system->size())
                break;
            if (entryCode == code)
                return QString::fromUtf8(system->mid(at + 4, length)).section(QChar(u'\0'), 0, 0);
            at += 4 + length;
        }
        return {};
    }

private:
    chmFile* handle_;
    qint64 fileSize_;
};

// Shows the pages of one archive and loads nothing from anywhere else.
class HelpBrowser : public QTextBrowser {
public:
    HelpBrowser(std::shared_ptr<const ChmArchive> archive, QWidget* parent)
        : QTextBrowser(parent), archive_(std::move(archive))
    {
    }

    // Anything not in the archive gets an empty answer: with none at all, the
    // document would go and read a file of that name from the disk itself.
    QVariant loadResource(int type, const QUrl& name) override
    {
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        if (url.scheme() == Scheme)
            if (std::optional<QByteArray> data = archive_->read(url.path()))
                return *data;
        if (type == QTextDocument::HtmlResource)
            return QStringLiteral("<p>Diese Seite ist in der Hilfedatei nicht enthalten.</p>");
        return QByteArray();
    }

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override
    {
        if (name.scheme() == Scheme)
            QTextBrowser::doSetSource(name, type);
    }

private:
    std::shared_ptr<const ChmArchive> archive_;
};

class HelpWindow : public QWidget {
public:
    HelpWindow(const QString& path, std::shared_ptr<const ChmArchive> archive, const QUrl& home, QWidget* parent)
        : QWidget(parent, Qt::Window), path_(path), home_(home), browser_(new HelpBrowser(std::move(archive), this))
    {
        setAttribute(Qt::WA_DeleteOnClose);
        // The program ends with its main window, whatever help windows are open.
        setAttribute(Qt::WA_QuitOnClose, false);

        const auto button = [this](const QString& text) {
            auto* b = new QToolButton(this);
            b->setText(text);
            b->setAutoRaise(true);
            return b;
        };
        QToolButton* back = button(QStringLiteral("Zurück"));
        QToolButton* forward = button(QStringLiteral("Vorwärts"));
        QToolButton* start = button(QStringLiteral("Startseite"));
        back->setEnabled(false);
        forward->setEnabled(false);
        connect(back, &QToolButton::clicked, browser_, &QTextBrowser::backward);
        connect(forward, &QToolButton::clicked, browser_, &QTextBrowser::forward);
        connect(start, &QToolButton::clicked, this, [this] { browser_->setSource(home_); });
        connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
        connect(browser_, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);

        auto* buttons = new QHBoxLayout;
        buttons->addWidget(back);
        buttons->addWidget(forward);
        buttons->addWidget(start);
        buttons->addStretch();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addLayout(buttons);
        layout->addWidget(browser_);

        browser_->setOpenExternalLinks(false);
        browser_->setSource(home_);
        resize(720, 560);
    }

    const QString& path() const { return path_; }
    void showHome() { browser_->setSource(home_); }

private:
    QString path_;
    QUrl home_;
    HelpBrowser* browser_;
};

QList<QPointer<HelpWindow>>& openWindows()
{
    static QList<QPointer<HelpWindow>> windows;
    windows.removeAll(nullptr);
    return windows;
}

QString findHelpFile(const QString& name)
{
    if (name.contains(u'/'))
        return QFileInfo(name).isFile() ? QFileInfo(name).absoluteFilePath() : QString();
    for (const QString& folder : helpFolders()) {
        const QFileInfo candidate(QDir(folder), name);
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return {};
}

QWidget* displayTopic(QWidget* caller, const QString& name)
{
    const QString path = findHelpFile(name);
    if (path.isEmpty()) {
        Application::MessageBox(QStringLiteral("Die Hilfedatei \"%1\" wurde nicht gefunden.").arg(name),
                                QString::fromUtf8(Application::Title));
        return nullptr;
    }
    for (HelpWindow* window : openWindows()) {
        if (window->path() == path && window->isVisible()) {
            window->showHome();
            window->showNormal();
            window->raise();
            window->activateWindow();
            return window;
        }
    }

    auto archive = std::make_shared<const ChmArchive>(path);
    QString topic = archive->systemEntry(SystemDefaultTopic);
    for (const QString& fallback : {QStringLiteral("index.html"), QStringLiteral("index.htm")})
        if (topic.isEmpty() && archive->read(fallback))
            topic = fallback;
    if (!archive->isOpen() || topic.isEmpty()) {
        Application::MessageBox(QStringLiteral("Die Hilfedatei \"%1\" kann nicht gelesen werden.").arg(name),
                                QString::fromUtf8(Application::Title));
        return nullptr;
    }
    QUrl root;
    root.setScheme(Scheme);
    root.setPath(QStringLiteral("/"));
    const QUrl home = root.resolved(QUrl(topic.replace(u'\\', u'/')));

    auto* window = new HelpWindow(path, archive, home, caller);
    const QString title = archive->systemEntry(SystemTitle);
    window->setWindowTitle(title.isEmpty() ? QFileInfo(path).fileName() : title);
    openWindows().append(window);
    window->show();
    return window;
}

} // namespace

QWidget* GetDesktopWindow()
{
    return nullptr;
}

QWidget* HtmlHelp(QWidget* caller, const char* file, uint32_t command, uintptr_t)
{
    switch (command) {
    case HH_DISPLAY_TOPIC:
        return file ? displayTopic(caller, QString::fromLocal8Bit(file)) : nullptr;
    case HH_CLOSE_ALL:
        for (const QPointer<HelpWindow>& window : std::exchange(openWindows(), {}))
            delete window.data();
        return nullptr;
    default:
        return nullptr;
    }
}

void CloseAllHelpWindows()
{
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
}

QStringList helpFolders()
{
    // Never the current folder: a file left in the folder the program is
    // started from (a download folder) would stand in for the program's own.
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return {programFolder.path(),
            QDir::cleanPath(programFolder.absoluteFilePath(QStringLiteral(QUENDOLIN_DATA_DIR)))};
}

QList<QWidget*> helpWindows()
{
    QList<QWidget*> windows;
    for (HelpWindow* window : openWindows())
        windows << window;
    return windows;
}
