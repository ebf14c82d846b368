// SPDX-License-Identifier: MIT
// Helpers for the end-to-end tests: renders a view with the engine into a PNG,
// finds a rendered picture inside a screenshot of the window, works out the
// region a zoom drag gives, destroys a window as another X11 client may, and
// watches a window frame by frame for anything but the pictures it may show.
#include "reference.h"

#include <QGuiApplication>
#include <QImage>
#include <QRect>

#ifdef QUENDOLIN_E2E_X11
#include <xcb/xcb.h>
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: e2e-tool render XMIN XMAX YMIN YMAX LIMIT DEPTH WIDTH HEIGHT SCHEME OUT.png\n"
                 "       e2e-tool match SCREENSHOT.png PICTURE.png [MAXOFFSET]\n"
                 "       e2e-tool zoom XMIN XMAX YMIN YMAX WIDTH HEIGHT PRESSX PRESSY MOVEX MOVEY LOCK\n"
                 "       e2e-tool destroy WINDOW\n"
                 "       e2e-tool watch WINDOW INTERVAL_MS DURATION_MS MENU_HEIGHT OUT_DIR [skip=X,Y,W,H] [PICTURE.png...]\n");
    return 2;
}

int render(char** argv)
{
    ViewParams params{std::strtold(argv[0], nullptr), std::strtold(argv[1], nullptr), std::strtold(argv[2], nullptr),
                      std::strtold(argv[3], nullptr), std::atoi(argv[4]), std::atoi(argv[5])};
    const int width = std::atoi(argv[6]), height = std::atoi(argv[7]);
    const Bitmap bitmap = renderReference(params, width, height, std::atoi(argv[8]));
    const QImage image(reinterpret_cast<const uchar*>(bitmap.bits()), width, height, width * 4, QImage::Format_RGB32);
    return image.save(QString::fromLocal8Bit(argv[9])) ? 0 : 1;
}

// The region a drag gives, written out afresh here rather than taken from the
// window's code: the current region, the bitmap size, the press point, the
// pointer at the last move (the release only adds its y, which is the same)
// and the lock (1 or 0). Prints "XMIN XMAX YMIN YMAX" with 21 significant
// digits, which read back with strtold to the same 80-bit values.
int zoom(char** argv)
{
    const long double xmin = std::strtold(argv[0], nullptr), xmax = std::strtold(argv[1], nullptr);
    const long double ymin = std::strtold(argv[2], nullptr), ymax = std::strtold(argv[3], nullptr);
    const int32_t width = std::atoi(argv[4]), height = std::atoi(argv[5]);
    int32_t x1 = std::atoi(argv[6]), y1 = std::atoi(argv[7]);
    const int32_t moveX = std::atoi(argv[8]), moveY = std::atoi(argv[9]);
    const bool lock = std::atoi(argv[10]) != 0;
    const long double aspect = static_cast<long double>(width) / height;
    int32_t x2 = lock ? static_cast<int32_t>(std::llrint(static_cast<long double>(moveY - y1) * aspect + x1)) : moveX;
    int32_t y2 = moveY;
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const long double top = static_cast<long double>(height - y1) / height * (ymax - ymin) + ymin;
    const long double bottom = static_cast<long double>(height - y2) / height * (ymax - ymin) + ymin;
    const long double left = static_cast<long double>(x1) / width * (xmax - xmin) + xmin;
    const long double right = static_cast<long double>(x2) / width * (xmax - xmin) + xmin;
    std::printf("%.21Lg %.21Lg %.21Lg %.21Lg\n", left, right, bottom, top);
    return 0;
}

// Counts the pixels of the overlap of picture placed at (ox, oy) in shot that
// differ, stopping once more than limit differ.
long long mismatches(const QImage& shot, const QImage& picture, int ox, int oy, long long limit)
{
    const int width = std::min(picture.width(), shot.width() - ox);
    const int height = std::min(picture.height(), shot.height() - oy);
    long long bad = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((shot.pixel(x + ox, y + oy) & 0xFFFFFF) != (picture.pixel(x, y) & 0xFFFFFF) && ++bad > limit)
                return bad;
    return bad;
}

// The picture must appear unscaled, each pixel exact, over all of the part
// that lies inside the screenshot.
int match(int argc, char** argv)
{
    const QImage shot(QString::fromLocal8Bit(argv[0]));
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (shot.isNull() || picture.isNull()) {
        std::fprintf(stderr, "cannot read the images\n");
        return 2;
    }
    const int maxOffset = argc > 2 ? std::atoi(argv[2]) : 80;
    long long best = -1;
    int bestX = 0, bestY = 0;
    for (int oy = 0; oy <= maxOffset && oy < shot.height(); ++oy)
        for (int ox = 0; ox <= 8 && ox < shot.width(); ++ox) {
            const long long bad = mismatches(shot, picture, ox, oy, best < 0 ? 1LL << 40 : best);
            if (best < 0 || bad < best) {
                best = bad;
                bestX = ox;
                bestY = oy;
            }
            if (best == 0) {
                std::printf("match %d %d visible %dx%d\n", ox, oy, std::min(picture.width(), shot.width() - ox),
                            std::min(picture.height(), shot.height() - oy));
                return 0;
            }
        }
    std::printf("no match: best offset %d %d with %lld differing pixels\n", bestX, bestY, best);
    return 1;
}

// Destroys an X11 window of another client on $DISPLAY, as XDestroyWindow
// does, and waits for the server to confirm it.
int destroy(const char* window)
{
#ifdef QUENDOLIN_E2E_X11
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    int status = 1;
    if (!xcb_connection_has_error(connection)) {
        const auto id = static_cast<xcb_window_t>(std::strtoul(window, nullptr, 0));
        xcb_generic_error_t* error = xcb_request_check(connection, xcb_destroy_window_checked(connection, id));
        if (error)
            std::fprintf(stderr, "the X server refused to destroy window %s: error %d\n", window, error->error_code);
        status = error ? 1 : 0;
        std::free(error);
    } else {
        std::fprintf(stderr, "cannot connect to the X server\n");
    }
    xcb_disconnect(connection);
    return status;
#else
    std::fprintf(stderr, "e2e-tool was built without X11 (libxcb)\n");
    (void)window;
    return 2;
#endif
}

#ifdef QUENDOLIN_E2E_X11

// The window's content as the screen shows it; a null image where the X
// server cannot give it (unmapped, partly off the screen).
QImage grab(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return {};
    const int width = geometry->width, height = geometry->height, depth = geometry->depth;
    std::free(geometry);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
    if (!reply)
        return {};
    QImage image;
    const int length = xcb_get_image_data_length(reply);
    if (depth >= 24 && length >= width * height * 4)
        image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
    std::free(reply);
    return image;
}

// Whether every pixel of frame in the rows from top to bottom (exclusive) is
// white or, where picture stands at (0, top), the picture's own; the
// rectangle skip is left out.
bool onlyPictureAndWhite(const QImage& frame, int top, int bottom, const QRect& skip, const QImage* picture)
{
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < frame.width(); ++x) {
            if (skip.contains(x, y))
                continue;
            const QRgb pixel = frame.pixel(x, y) & 0xFFFFFF;
            if (pixel == 0xFFFFFF)
                continue;
            if (!picture || x >= picture->width() || y - top >= picture->height()
                || pixel != (picture->pixel(x, y - top) & 0xFFFFFF))
                return false;
        }
    return true;
}

#endif

// Takes a frame of the window every interval for the duration. A frame is
// clean when, below the menu bar and above the progress bar's 9 rows, each
// pixel is white or that of one of the pictures standing at the top-left
// corner, the same one for the whole frame: no picture beside another, none
// at another size. A rectangle of the window can be left out (an open menu).
// Says "watching" once it has the first frame. Saves each frame that is not clean, and prints the counts.
int watch(int argc, char** argv)
{
#ifdef QUENDOLIN_E2E_X11
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[0], nullptr, 0));
    const int interval = std::atoi(argv[1]), duration = std::atoi(argv[2]), menu = std::atoi(argv[3]);
    const QString out = QString::fromLocal8Bit(argv[4]);
    int first = 5;
    QRect skip;
    if (first < argc && !std::strncmp(argv[first], "skip=", 5)) {
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(argv[first] + 5, "%d,%d,%d,%d", &x, &y, &w, &h) != 4) {
            std::fprintf(stderr, "skip=X,Y,W,H expected\n");
            return 2;
        }
        skip = QRect(x, y, w, h);
        ++first;
    }
    QList<QImage> pictures;
    for (int i = first; i < argc; ++i) {
        pictures << QImage(QString::fromLocal8Bit(argv[i])).convertToFormat(QImage::Format_RGB32);
        if (pictures.back().isNull()) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    QDir().mkpath(out);
    int frames = 0, stale = 0, missing = 0;
    QElapsedTimer clock;
    clock.start();
    for (qint64 next = 0; next <= duration; next += interval) {
        if (const qint64 wait = next - clock.elapsed(); wait > 0)
            QThread::msleep(static_cast<unsigned long>(wait));
        const QImage frame = grab(connection, window);
        if (frame.isNull()) {
            ++missing;
            continue;
        }
        if (++frames == 1) {
            std::printf("watching\n");
            std::fflush(stdout);
        }
        const int bottom = frame.height() - 9;
        bool clean = onlyPictureAndWhite(frame, menu, bottom, skip, nullptr);
        for (const QImage& picture : pictures) {
            if (clean)
                break;
            clean = onlyPictureAndWhite(frame, menu, bottom, skip, &picture);
        }
        if (!clean) {
            ++stale;
            frame.save(QStringLiteral("%1/stale-%2ms.png").arg(out).arg(clock.elapsed()));
        }
    }
    xcb_disconnect(connection);
    std::printf("frames %d stale %d missing %d\n", frames, stale, missing);
    return stale == 0 && frames > 0 ? 0 : 1;
#else
    std::fprintf(stderr, "e2e-tool was built without X11 (libxcb)\n");
    (void)argc;
    (void)argv;
    return 2;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    if (argc >= 12 && !std::strcmp(argv[1], "render"))
        return render(argv + 2);
    if (argc >= 13 && !std::strcmp(argv[1], "zoom"))
        return zoom(argv + 2);
    if (argc >= 4 && !std::strcmp(argv[1], "match"))
        return match(argc - 2, argv + 2);
    if (argc >= 3 && !std::strcmp(argv[1], "destroy"))
        return destroy(argv[2]);
    if (argc >= 7 && !std::strcmp(argv[1], "watch"))
        return watch(argc - 2, argv + 2);
    return usage();
}
