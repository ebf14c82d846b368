// SPDX-License-Identifier: MIT
// Helpers for the end-to-end tests: renders a view with the engine into a PNG
// and finds a rendered picture inside a screenshot of the window.
#include "reference.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: e2e-tool render XMIN XMAX YMIN YMAX LIMIT DEPTH WIDTH HEIGHT SCHEME OUT.png\n"
                 "       e2e-tool match SCREENSHOT.png PICTURE.png [MAXOFFSET]\n");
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

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    if (argc >= 12 && !std::strcmp(argv[1], "render"))
        return render(argv + 2);
    if (argc >= 4 && !std::strcmp(argv[1], "match"))
        return match(argc - 2, argv + 2);
    return usage();
}
