// Thumbnails and previews of a 24-megapixel JPEG and a 12-megapixel HEIC, and stripping of a
// 10 MB JPEG, next to ImageMagick's `convert -thumbnail` and `exiftool -all=` on the same files
// in the same run. The external tools are timed as whole processes, as the import would have
// to run them.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "qm/media/heic.h"
#include "qm/media/image.h"
#include "qm/media/strip.h"
#include "qm/testing/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Fixtures {
  std::string dir;
  Bytes jpeg24;  // 6000 x 4000
  Bytes heic12;  // 4000 x 3000
  Bytes jpeg10;  // about 10 MB of noise
};

Bytes save(VipsImage* image, const char* suffix) {
  void* buf = nullptr;
  std::size_t len = 0;
  if (vips_image_write_to_buffer(image, suffix, &buf, &len, nullptr) != 0) {
    std::fprintf(stderr, "fixture: %s\n", vips_error_buffer());
    std::exit(1);
  }
  Bytes out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
  g_free(buf);
  return out;
}

// A smooth colour picture of w x h, the kind photos compress like.
VipsImage* gradient(int w, int h) {
  VipsImage *xyz = nullptr, *scaled = nullptr, *rgb = nullptr, *out = nullptr;
  vips_xyz(&xyz, w, h, nullptr);
  const double a[] = {255.0 / w, 255.0 / h}, b[] = {0, 0};
  vips_linear(xyz, &scaled, a, b, 2, nullptr);
  VipsImage* bands[] = {scaled, scaled};
  vips_bandjoin(bands, &rgb, 2, nullptr);
  VipsImage* three = nullptr;
  vips_extract_band(rgb, &three, 0, "n", 3, nullptr);
  vips_cast_uchar(three, &out, nullptr);
  for (VipsImage* i : {xyz, scaled, rgb, three})
    g_object_unref(i);
  return out;
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

const Fixtures& fixtures() {
  static const Fixtures f = [] {
    VIPS_INIT("qm_media_bench");
    Fixtures out;
    out.dir = qm::test::make_temp_dir("media-bench").string();
    VipsImage* big = gradient(6000, 4000);
    out.jpeg24 = save(big, ".jpg[Q=90]");
    g_object_unref(big);
    VipsImage* mid = gradient(4000, 3000);
    out.heic12 = save(mid, ".heic[Q=50]");
    g_object_unref(mid);
    VipsImage *noise = nullptr, *noise3 = nullptr, *noise8 = nullptr;
    vips_gaussnoise(&noise, 3600, 2700, "mean", 128.0, "sigma", 40.0, nullptr);
    VipsImage* bands[] = {noise, noise, noise};
    vips_bandjoin(bands, &noise3, 3, nullptr);
    vips_cast_uchar(noise3, &noise8, nullptr);
    out.jpeg10 = save(noise8, ".jpg[Q=97]");
    for (VipsImage* i : {noise, noise3, noise8})
      g_object_unref(i);
    write_file(out.dir + "/24mp.jpg", out.jpeg24);
    write_file(out.dir + "/12mp.heic", out.heic12);
    write_file(out.dir + "/10mb.jpg", out.jpeg10);
    std::fprintf(stderr, "fixtures: jpeg24 %zu bytes, heic12 %zu bytes, jpeg10 %zu bytes\n",
                 out.jpeg24.size(), out.heic12.size(), out.jpeg10.size());
    return out;
  }();
  return f;
}

void run_tool(benchmark::State& state, const char* tool, const std::string& args) {
  if (access(tool, X_OK) != 0) {
    state.SkipWithError("tool missing");
    return;
  }
  const std::string cmd = std::string(tool) + " " + args + " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("tool failed");
      return;
    }
  }
}

void BM_OurThumbnailOfJpeg24(benchmark::State& state) {
  const auto& f = fixtures();
  for (auto _ : state) {
    auto image = qm::media::image_decode(f.jpeg24);
    auto thumb = qm::media::image_thumbnail(*image);
    benchmark::DoNotOptimize(thumb);
  }
}

void BM_OurPreviewOfJpeg24(benchmark::State& state) {
  const auto& f = fixtures();
  for (auto _ : state) {
    auto image = qm::media::image_decode(f.jpeg24);
    auto preview = qm::media::image_fit_jpeg(*image, 2560, 85);
    benchmark::DoNotOptimize(preview);
  }
}

void BM_ConvertThumbnailOfJpeg24(benchmark::State& state) {
  const auto& f = fixtures();
  run_tool(state, "/usr/bin/convert",
           f.dir + "/24mp.jpg -thumbnail 256x256 " + f.dir + "/out-thumb.jpg");
}

void BM_ConvertPreviewOfJpeg24(benchmark::State& state) {
  const auto& f = fixtures();
  run_tool(state, "/usr/bin/convert",
           f.dir + "/24mp.jpg -thumbnail 2560x2560 " + f.dir + "/out-preview.jpg");
}

void BM_OurPreviewAndThumbnailOfHeic12(benchmark::State& state) {
  const auto& f = fixtures();
  for (auto _ : state) {
    auto rendition = qm::media::heic_to_jpeg(f.heic12, 2560, {});
    auto image = qm::media::image_decode(rendition->jpeg.bytes);
    auto thumb = qm::media::image_thumbnail(*image);
    benchmark::DoNotOptimize(thumb);
  }
}

void BM_ConvertThumbnailOfHeic12(benchmark::State& state) {
  const auto& f = fixtures();
  run_tool(state, "/usr/bin/convert",
           f.dir + "/12mp.heic -thumbnail 256x256 " + f.dir + "/out-heic.jpg");
}

void BM_OurStripOfJpeg10mb(benchmark::State& state) {
  const auto& f = fixtures();
  for (auto _ : state)
    benchmark::DoNotOptimize(qm::media::image_strip_metadata(f.jpeg10, 6));
}

void BM_ExiftoolStripOfJpeg10mb(benchmark::State& state) {
  const auto& f = fixtures();
  run_tool(state, "/usr/bin/exiftool",
           "-q -all= -o - " + f.dir + "/10mb.jpg > " + f.dir + "/out-strip.jpg");
}

#define QM_MEDIA_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2)

QM_MEDIA_BENCH(BM_OurThumbnailOfJpeg24);
QM_MEDIA_BENCH(BM_ConvertThumbnailOfJpeg24);
QM_MEDIA_BENCH(BM_OurPreviewOfJpeg24);
QM_MEDIA_BENCH(BM_ConvertPreviewOfJpeg24);
QM_MEDIA_BENCH(BM_OurPreviewAndThumbnailOfHeic12);
QM_MEDIA_BENCH(BM_ConvertThumbnailOfHeic12);
QM_MEDIA_BENCH(BM_OurStripOfJpeg10mb);
QM_MEDIA_BENCH(BM_ExiftoolStripOfJpeg10mb);

}  // namespace
