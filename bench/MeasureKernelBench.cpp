// Times MeasureContext::Measure on one core on synthetic SD pictures (noisy bars, a previous
// picture that differs) and prints ns per frame, frames per second, and the ratio to a plain
// pass that only adds up every sample of the same pictures, measured in the same run; then
// HEAD alone on the same pictures, as ns per frame and as a share of the whole kernel.
#include "HeadSwitching.h"
#include "MeasurePlanes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

struct Picture {
    std::vector<uint8_t> Samples[3];
    PlanarPicture View;
};

void MakePicture(Picture& picture, int width, int height, int shiftX, int shiftY, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (width + (1 << shiftX) - 1) >> shiftX : width;
        const int h = p ? (height + (1 << shiftY) - 1) >> shiftY : height;
        const int stride = (w + 31) & ~31;
        picture.Samples[p].resize(size_t(stride) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.Samples[p][size_t(y) * stride + x] =
                    uint8_t((p ? 128 : 16 + (x * 8 / w) * 30) + rng() % 9 - 4);
        picture.View.Planes[p] = {picture.Samples[p].data(), stride, w, h};
    }
    picture.View.ChromaShiftX = shiftX;
    picture.View.ChromaShiftY = shiftY;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint64_t SumSamples(const PlanarPicture& picture)
{
    uint64_t sum = 0;
    for (const Plane& plane : picture.Planes)
        for (int y = 0; y < plane.Height; ++y)
            for (int x = 0; x < plane.Width; ++x)
                sum += plane.Data[plane.Stride * y + x];
    return sum;
}

void Run(const char* name, int width, int height, int shiftX, int shiftY, int frames)
{
    Picture a, b;
    MakePicture(a, width, height, shiftX, shiftY, 1);
    MakePicture(b, width, height, shiftX, shiftY, 2);
    MeasureContext context;
    double checksum = 0;
    for (int i = 0; i < 20; ++i)
        checksum += context.Measure(a.View, &b.View).Values[Stat_YAVG];
    // Best of five batches each, so that a busy machine disturbs the figures less.
    double kernel = 1e9, plain = 1e9, head = 1e9;
    uint64_t sum = 0;
    for (int batch = 0; batch < 5; ++batch) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            const bool odd = i & 1;
            checksum += context.Measure(odd ? a.View : b.View, odd ? &b.View : &a.View)
                            .Values[Stat_TOUT];
        }
        kernel = std::min(kernel, Seconds(start) / frames);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i)
            sum += SumSamples(i & 1 ? a.View : b.View);
        plain = std::min(plain, Seconds(start) / frames);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i)
            checksum += HeadSwitching((i & 1 ? a.View : b.View).Planes[0]);
        head = std::min(head, Seconds(start) / frames);
    }
    std::printf("%-22s %8.0f ns/frame  %7.0f frames/s  %5.2f x a plain sum pass  (%g %llu)\n",
                name, kernel * 1e9, 1 / kernel, kernel / plain, checksum,
                static_cast<unsigned long long>(sum % 10));
    std::printf("%-22s %8.0f ns/frame  HEAD alone, %4.1f%% of the kernel\n", "", head * 1e9,
                100 * head / kernel);
}

}  // namespace

int main()
{
    Run("720x486 4:2:2", 720, 486, 1, 0, 1000);
    Run("720x576 4:2:0", 720, 576, 1, 1, 1000);
    Run("720x480 4:1:1", 720, 480, 2, 0, 1000);
    Run("1920x1080 4:2:2", 1920, 1080, 1, 0, 200);
    return 0;
}
