// Times MeasureContext::Measure on one core on synthetic SD and HD pictures (noisy bars, a
// previous picture that differs), measured as a run of consecutive frames (each one's previous
// picture the last one measured, as the probe measures them), and prints ns per frame, ns per
// sample (luma and chroma samples of the picture), and the ratio to a plain pass that only
// adds up the same bytes, measured in the same run: as 8-bit bytes, as the 16-bit words of
// 10-bit 4:2:2 planes (reduced by the kernel), as the 32-bit words of the same picture packed
// as v210 (unpacked once per frame by the kernel). The 10-bit planes are also timed with the
// previous picture reduced again on every frame, as when it is not the one measured last. For
// 8-bit pictures it also times HEAD alone, as ns per frame and as a share of the whole kernel,
// and the whole kernel and line jitter alone on their portable path, as ratio to the path chosen
// for this processor (printed first). A near-black SD picture is timed as well, whose rows span a
// few levels. MeasureColour (saturation, hue, gamut) is timed on each 8-bit picture as ns per frame
// and as a ratio to the 24 values' time, and again on the same picture with its chroma spread over
// every level (as the most saturated content, whose (U, V) pairs reach all of the tables).
// Last, the whole kernel with every measure beyond the 24 values (the Measure that fills an
// ExtraStats, as the probe runs it) is timed against the 24 values alone, in the same batches,
// and printed as what every new measure adds to the kernel.
#include "ExtraStats.h"
#include "MeasurePlanes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Picture {
    std::vector<uint8_t> Samples[3];
    PlanarPicture View;
};

// Noisy bars, or with Dark a near-black picture of faint noise (as blank tape or a fade): every
// row within a few levels.
void MakePicture(Picture& picture, int width, int height, int shiftX, int shiftY, unsigned seed,
                 bool dark = false)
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
                    dark ? uint8_t((p ? 128 : 17) + rng() % 3 - 1)
                         : uint8_t((p ? 128 : 16 + (x * 8 / w) * 30) + rng() % 9 - 4);
        picture.View.Planes[p] = {picture.Samples[p].data(), stride, w, h};
    }
    picture.View.ChromaShiftX = shiftX;
    picture.View.ChromaShiftY = shiftY;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per frame of Work(0) ... Work(frames - 1).
template <typename Work> double PerFrame(int frames, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        work(i);
    return Seconds(start) / frames;
}

// Measures a and b in turn, each with the other as the previous picture, which is the one
// the context measured last; told so unless Again, when the previous picture is reduced again.
double MeasureInTurn(MeasureContext& context, const PlanarPicture& a, const PlanarPicture& b, int i,
                     bool again = false)
{
    const bool odd = i & 1;
    return context.Measure(odd ? a : b, odd ? &b : &a, !again).Values[Stat_TOUT];
}

// MeasureInTurn with every measure beyond the 24 values.
double MeasureAllInTurn(MeasureContext& context, const PlanarPicture& a, const PlanarPicture& b,
                        int i, ExtraStats& extra)
{
    const bool odd = i & 1;
    return context.Measure(odd ? a : b, odd ? &b : &a, true, extra, ColourMatrix::Bt601)
               .Values[Stat_TOUT] +
           extra.Values[Extra_SATAVG] + double(extra.Fields.Delta % 7);
}

int64_t SamplesOf(const PlanarPicture& picture)
{
    int64_t samples = 0;
    for (const Plane& plane : picture.Planes)
        samples += int64_t(plane.Width) * plane.Height;
    return samples;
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

// The measures beyond the 24 values that the kernel adds per frame, each timed alone on the
// pictures of Run and printed with its share of the 24 values' time (Kernel, s per frame).
void RunExtras(const PlanarPicture& a, const PlanarPicture& b, int frames, double kernel)
{
    double fields = 1e9, jitter = 1e9, portableJitter = 1e9;
    uint64_t sum = 0;
    std::vector<int32_t> scratch;
    double values[2] = {};
    for (int batch = 0; batch < 5; ++batch) {
        fields = std::min(fields, PerFrame(frames, [&](int i) {
                              const bool odd = i & 1;
                              sum += SumFields(odd ? a : b, odd ? &b : &a).Delta;
                          }));
        jitter = std::min(jitter, PerFrame(frames, [&](int i) {
                              MeasureJitter((i & 1 ? a : b).Planes[0], scratch, values);
                              sum += uint64_t(values[0]);
                          }));
        portableJitter = std::min(portableJitter, PerFrame(frames, [&](int i) {
                                      MeasureJitter((i & 1 ? a : b).Planes[0], scratch, values,
                                                    KernelPath::Portable);
                                      sum += uint64_t(values[0]);
                                  }));
    }
    std::printf("%-24s %8.0f ns/frame  SumFields alone, %4.1f%% of the 24 values  (%llu)\n", "",
                fields * 1e9, 100 * fields / kernel, static_cast<unsigned long long>(sum % 10));
    std::printf("%-24s %8.0f ns/frame  MeasureJitter alone, %4.1f%% of the 24 values\n", "",
                jitter * 1e9, 100 * jitter / kernel);
    std::printf("%-24s %8.0f ns/frame  MeasureJitter, portable path, %4.2f x the %s path\n", "",
                portableJitter * 1e9, portableJitter / jitter, KernelPathName(FastestKernelPath()));
}

// The chroma of a picture replaced by noise over every level.
void SpreadChroma(Picture& picture, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int p = 1; p < 3; ++p)
        for (uint8_t& sample : picture.Samples[p])
            sample = uint8_t(rng());
}

// Seconds per frame of MeasureColour on a and b in turn, best of five batches.
double ColourPerFrame(const Picture& a, const Picture& b, int frames, double& checksum)
{
    std::vector<uint32_t> scratch;
    double values[ExtraCount] = {};
    double best = 1e9;
    for (int batch = 0; batch < 5; ++batch)
        best =
            std::min(best, PerFrame(frames, [&](int i) {
                         MeasureColour((i & 1 ? a : b).View, ColourMatrix::Bt601, scratch, values);
                         checksum += values[Extra_SATAVG] + values[Extra_GAMUT];
                     }));
    return best;
}

void Run(const char* name, int width, int height, int shiftX, int shiftY, int frames,
         bool dark = false)
{
    Picture a, b;
    MakePicture(a, width, height, shiftX, shiftY, 1, dark);
    MakePicture(b, width, height, shiftX, shiftY, 2, dark);
    Picture wideA = a, wideB = b;
    SpreadChroma(wideA, 3);
    SpreadChroma(wideB, 4);
    for (Picture* wide : {&wideA, &wideB})
        for (int p = 0; p < 3; ++p)
            wide->View.Planes[p].Data = wide->Samples[p].data();
    MeasureContext context;
    double checksum = 0;
    for (int i = 0; i < 20; ++i)
        checksum += context.Measure(a.View, &b.View).Values[Stat_YAVG];
    // Best of five batches each, so that a busy machine disturbs the figures less.
    MeasureContext portable(KernelPath::Portable);
    MeasureContext whole;
    ExtraStats extra;
    double kernel = 1e9, plain = 1e9, head = 1e9, portableKernel = 1e9, every = 1e9;
    uint64_t sum = 0;
    for (int batch = 0; batch < 5; ++batch) {
        kernel = std::min(kernel, PerFrame(frames, [&](int i) {
                              checksum += MeasureInTurn(context, a.View, b.View, i);
                          }));
        every = std::min(every, PerFrame(frames, [&](int i) {
                             checksum += MeasureAllInTurn(whole, a.View, b.View, i, extra);
                         }));
        plain = std::min(
            plain, PerFrame(frames, [&](int i) { sum += SumSamples(i & 1 ? a.View : b.View); }));
        head = std::min(head, PerFrame(frames, [&](int i) {
                            const Plane& luma = (i & 1 ? a.View : b.View).Planes[0];
                            checksum += context.Head(luma);
                        }));
        portableKernel = std::min(portableKernel, PerFrame(frames, [&](int i) {
                                      checksum += MeasureInTurn(portable, a.View, b.View, i);
                                  }));
    }
    const double colour = ColourPerFrame(a, b, frames, checksum);
    const double wideColour = ColourPerFrame(wideA, wideB, frames, checksum);
    const double samples = double(SamplesOf(a.View));
    std::printf("%-24s %8.0f ns/frame  %5.3f ns/sample  plain sum %5.3f ns/sample  %5.2f x  "
                "(%g %llu)\n",
                (std::string(name) + " 8-bit").c_str(), kernel * 1e9, kernel * 1e9 / samples,
                plain * 1e9 / samples, kernel / plain, checksum,
                static_cast<unsigned long long>(sum % 10));
    std::printf("%-24s %8.0f ns/frame  HEAD alone, %4.1f%% of the kernel\n", "", head * 1e9,
                100 * head / kernel);
    std::printf("%-24s %8.0f ns/frame  portable path, %4.2f x the %s path\n", "",
                portableKernel * 1e9, portableKernel / kernel, KernelPathName(context.Path()));
    RunExtras(a.View, b.View, frames, kernel);
    std::printf("%-24s %8.0f ns/frame  colour (saturation, hue, gamut), %4.1f%% of the kernel\n",
                "", colour * 1e9, 100 * colour / kernel);
    std::printf("%-24s %8.0f ns/frame  colour, chroma over every level, %4.1f%% of the kernel\n",
                "", wideColour * 1e9, 100 * wideColour / kernel);
    std::printf("%-24s %8.0f ns/frame  whole kernel, every new measure: %+.1f %% of the kernel\n",
                "", every * 1e9, 100 * (every - kernel) / kernel);
}

// The picture of Run at 10 bits (each sample << 2 plus two low bits), as 16-bit planes and
// as v210 rows.
struct DeepPicture {
    std::vector<uint16_t> Samples[3];
    std::vector<uint8_t> V210;
    std::ptrdiff_t V210Stride = 0;
    PlanarPicture View;
};

void MakeDeepPicture(DeepPicture& deep, int width, int height, unsigned seed)
{
    Picture picture;
    MakePicture(picture, width, height, 1, 0, seed);
    for (int p = 0; p < 3; ++p) {
        const Plane& plane = picture.View.Planes[p];
        deep.Samples[p].resize(size_t(plane.Width) * plane.Height);
        for (int y = 0; y < plane.Height; ++y)
            for (int x = 0; x < plane.Width; ++x)
                deep.Samples[p][size_t(y) * plane.Width + x] =
                    uint16_t(plane.Data[plane.Stride * y + x] << 2 | ((x + y) & 3));
        deep.View.Planes[p] = {reinterpret_cast<const uint8_t*>(deep.Samples[p].data()),
                               std::ptrdiff_t(plane.Width) * 2, plane.Width, plane.Height, 10};
    }
    deep.View.ChromaShiftX = 1;
    deep.V210Stride = (width + 47) / 48 * 128;
    deep.V210.assign(size_t(deep.V210Stride) * height, 0);
    const int cw = (width + 1) / 2;
    for (int y = 0; y < height; ++y)
        for (int g = 0; g < width / 6; ++g) {
            auto at = [&](int p, int x) {
                return uint32_t(deep.Samples[p][size_t(y) * (p ? cw : width) + x]);
            };
            const uint32_t words[4] = {
                at(1, 3 * g) | at(0, 6 * g) << 10 | at(2, 3 * g) << 20,
                at(0, 6 * g + 1) | at(1, 3 * g + 1) << 10 | at(0, 6 * g + 2) << 20,
                at(2, 3 * g + 1) | at(0, 6 * g + 3) << 10 | at(1, 3 * g + 2) << 20,
                at(0, 6 * g + 4) | at(2, 3 * g + 2) << 10 | at(0, 6 * g + 5) << 20};
            std::memcpy(deep.V210.data() + size_t(deep.V210Stride) * y + 16 * g, words, 16);
        }
}

void RunDeep(const char* name, int width, int height, int frames)
{
    DeepPicture a, b;
    MakeDeepPicture(a, width, height, 1);
    MakeDeepPicture(b, width, height, 2);
    MeasureContext context;
    UnpackedPicture unpackedA, unpackedB;
    double checksum = 0;
    double planar = 1e9, planarAgain = 1e9, planarSum = 1e9, packed = 1e9, packedSum = 1e9;
    uint64_t sum = 0;
    PlanarPicture previous;
    for (int batch = 0; batch < 5; ++batch) {
        planar = std::min(planar, PerFrame(frames, [&](int i) {
                              checksum += MeasureInTurn(context, a.View, b.View, i);
                          }));
        planarAgain = std::min(planarAgain, PerFrame(frames, [&](int i) {
                                   checksum += MeasureInTurn(context, a.View, b.View, i, true);
                               }));
        planarSum =
            std::min(planarSum, PerFrame(frames, [&](int i) {
                         for (const std::vector<uint16_t>& samples : (i & 1 ? a : b).Samples)
                             for (uint16_t v : samples)
                                 sum += v;
                     }));
        // Each v210 frame unpacked once, into the buffers of its turn; the previous picture
        // is the other turn's, unpacked for the frame before.
        packed = std::min(
            packed, PerFrame(frames, [&](int i) {
                const bool odd = i & 1;
                const DeepPicture& now = odd ? a : b;
                UnpackedPicture& into = odd ? unpackedA : unpackedB;
                const PlanarPicture& current =
                    into.FromV210(context, now.V210.data(), now.V210Stride, width, height);
                checksum +=
                    context.Measure(current, i ? &previous : nullptr, true).Values[Stat_TOUT];
                previous = current;
            }));
        packedSum = std::min(packedSum, PerFrame(frames, [&](int i) {
                                 const std::vector<uint8_t>& bytes = (i & 1 ? a : b).V210;
                                 for (size_t k = 0; k + 4 <= bytes.size(); k += 4) {
                                     uint32_t word;
                                     std::memcpy(&word, bytes.data() + k, 4);
                                     sum += word;
                                 }
                             }));
    }
    const double samples = double(SamplesOf(a.View));
    std::printf("%-24s %8.0f ns/frame  %5.3f ns/sample  plain sum %5.3f ns/sample  %5.2f x\n",
                (std::string(name) + " 10-bit").c_str(), planar * 1e9, planar * 1e9 / samples,
                planarSum * 1e9 / samples, planar / planarSum);
    std::printf("%-24s %8.0f ns/frame  %5.3f ns/sample  with the previous picture reduced again\n",
                "", planarAgain * 1e9, planarAgain * 1e9 / samples);
    std::printf("%-24s %8.0f ns/frame  %5.3f ns/sample  plain sum %5.3f ns/sample  %5.2f x  "
                "(%g %llu)\n",
                (std::string(name) + " v210").c_str(), packed * 1e9, packed * 1e9 / samples,
                packedSum * 1e9 / samples, packed / packedSum, checksum,
                static_cast<unsigned long long>(sum % 10));
}

}  // namespace

int main()
{
    std::printf("kernel path: %s\n", KernelPathName(FastestKernelPath()));
    Run("720x486 4:2:2", 720, 486, 1, 0, 1000);
    Run("720x576 4:2:0", 720, 576, 1, 1, 1000);
    Run("720x480 4:1:1", 720, 480, 2, 0, 1000);
    Run("1920x1080 4:2:2", 1920, 1080, 1, 0, 200);
    Run("720x486 4:2:2 dark", 720, 486, 1, 0, 1000, true);
    RunDeep("720x486 4:2:2", 720, 486, 500);
    RunDeep("1920x1080 4:2:2", 1920, 1080, 100);
    return 0;
}
