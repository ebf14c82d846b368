// SPDX-License-Identifier: MIT
// Helpers for the end-to-end tests: renders a view with the engine into a PNG,
// finds a rendered picture inside a screenshot of the window, works out the
// region a zoom drag gives, and destroys a window as another X11 client may.
#include "reference.h"

#include <QGuiApplication>
#include <QImage>

#ifdef QUENDOLIN_E2E_X11
#include <xcb/xcb.h>
#endif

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
                 "       e2e-tool destroy WINDOW\n");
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
    return usage();
}
