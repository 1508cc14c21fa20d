// The import's thumbnail of a 24-megapixel JPEG, PNG and HEIC of the same picture beside
// libvips' own `vipsthumbnail` (256 pixels, quality 80, no metadata) on the same files, with the
// ratio of the median times over every run of every repetition (ours / vipsthumbnail) printed
// at the end; previews beside ImageMagick's `convert -thumbnail`, and stripping of a 10 MB JPEG
// beside `exiftool -all=`, in the same run.
// The external tools are timed as whole processes, as the import would have to run them. The
// fixture folder is removed at the end.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qm/media/heic.h"
#include "qm/media/image.h"
#include "qm/media/image_derivatives.h"
#include "qm/media/strip.h"
#include "qm/testing/temp_dir.h"
#include "run_samples.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The fixture folder once made, removed at the end of the run.
std::string g_fixture_dir;

struct Fixtures {
  std::string dir;
  Bytes jpeg24;  // 6000 x 4000
  Bytes png24;   // 6000 x 4000
  Bytes heic24;  // 6000 x 4000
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
    g_fixture_dir = out.dir;
    VipsImage* big = gradient(6000, 4000);
    out.jpeg24 = save(big, ".jpg[Q=90]");
    out.png24 = save(big, ".png");
    out.heic24 = save(big, ".heic[Q=50]");
    g_object_unref(big);
    VipsImage *noise = nullptr, *noise3 = nullptr, *noise8 = nullptr;
    vips_gaussnoise(&noise, 3600, 2700, "mean", 128.0, "sigma", 40.0, nullptr);
    VipsImage* bands[] = {noise, noise, noise};
    vips_bandjoin(bands, &noise3, 3, nullptr);
    vips_cast_uchar(noise3, &noise8, nullptr);
    out.jpeg10 = save(noise8, ".jpg[Q=97]");
    for (VipsImage* i : {noise, noise3, noise8})
      g_object_unref(i);
    write_file(out.dir + "/24mp.jpg", out.jpeg24);
    write_file(out.dir + "/24mp.png", out.png24);
    write_file(out.dir + "/24mp.heic", out.heic24);
    write_file(out.dir + "/10mb.jpg", out.jpeg10);
    std::fprintf(
        stderr, "fixtures: jpeg24 %zu bytes, png24 %zu bytes, heic24 %zu bytes, jpeg10 %zu bytes\n",
        out.jpeg24.size(), out.png24.size(), out.heic24.size(), out.jpeg10.size());
    return out;
  }();
  return f;
}

// Every iteration's wall time of the thumbnail cases, by name, for the ratios at the end.
qm::bench::RunSamples g_samples;

// Runs the tool once per iteration; when a name is given, each run's time is kept under it.
void run_tool(benchmark::State& state, const char* tool, const std::string& args,
              const std::string& name = {}) {
  if (access(tool, X_OK) != 0) {
    state.SkipWithError("tool missing");
    return;
  }
  const std::string cmd = std::string(tool) + " " + args + " >/dev/null 2>&1";
  for (auto _ : state) {
    int status = 0;
    const auto run = [&] { status = std::system(cmd.c_str()); };
    if (name.empty())
      run();
    else
      g_samples.timed(name, run);
    if (status != 0) {
      state.SkipWithError("tool failed");
      return;
    }
  }
}

// The import's image step with neither stripping nor recompression: its thumbnail (and, for
// HEIC, the preview the thumbnail is made from).
void our_thumbnail(benchmark::State& state, const std::string& name, const Bytes& bytes,
                   qm::media::FileKind kind) {
  for (auto _ : state) {
    g_samples.timed(name, [&] {
      auto out = qm::media::image_derivatives(bytes, kind, {}, {});
      if (!out.thumb)
        state.SkipWithError("no thumbnail");
      benchmark::DoNotOptimize(out);
    });
  }
}

void vipsthumbnail(benchmark::State& state, const std::string& name, const std::string& file) {
  const auto& f = fixtures();
  run_tool(state, "/usr/bin/vipsthumbnail",
           f.dir + "/" + file + " -s 256 -o " + f.dir + "/out-vips.jpg[Q=80,strip]", name);
}

void BM_OurThumbnailOfJpeg24(benchmark::State& state) {
  our_thumbnail(state, "ours jpeg", fixtures().jpeg24, qm::media::FileKind::kWebImage);
}
void BM_VipsthumbnailOfJpeg24(benchmark::State& state) {
  vipsthumbnail(state, "vipsthumbnail jpeg", "24mp.jpg");
}
void BM_OurThumbnailOfPng24(benchmark::State& state) {
  our_thumbnail(state, "ours png", fixtures().png24, qm::media::FileKind::kWebImage);
}
void BM_VipsthumbnailOfPng24(benchmark::State& state) {
  vipsthumbnail(state, "vipsthumbnail png", "24mp.png");
}
void BM_OurThumbnailOfHeic24(benchmark::State& state) {
  our_thumbnail(state, "ours heic", fixtures().heic24, qm::media::FileKind::kHeic);
}
void BM_VipsthumbnailOfHeic24(benchmark::State& state) {
  vipsthumbnail(state, "vipsthumbnail heic", "24mp.heic");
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

void BM_OurPreviewAndThumbnailOfHeic24(benchmark::State& state) {
  const auto& f = fixtures();
  for (auto _ : state) {
    auto rendition = qm::media::heic_to_jpeg(f.heic24, 2560, {});
    auto thumb = qm::media::image_thumbnail(rendition->pixels);
    benchmark::DoNotOptimize(thumb);
  }
}

void BM_ConvertThumbnailOfHeic24(benchmark::State& state) {
  const auto& f = fixtures();
  run_tool(state, "/usr/bin/convert",
           f.dir + "/24mp.heic -thumbnail 256x256 " + f.dir + "/out-heic.jpg");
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
QM_MEDIA_BENCH(BM_VipsthumbnailOfJpeg24);
QM_MEDIA_BENCH(BM_OurThumbnailOfPng24);
QM_MEDIA_BENCH(BM_VipsthumbnailOfPng24);
QM_MEDIA_BENCH(BM_OurThumbnailOfHeic24);
QM_MEDIA_BENCH(BM_VipsthumbnailOfHeic24);
QM_MEDIA_BENCH(BM_ConvertThumbnailOfJpeg24);
QM_MEDIA_BENCH(BM_OurPreviewOfJpeg24);
QM_MEDIA_BENCH(BM_ConvertPreviewOfJpeg24);
QM_MEDIA_BENCH(BM_OurPreviewAndThumbnailOfHeic24);
QM_MEDIA_BENCH(BM_ConvertThumbnailOfHeic24);
QM_MEDIA_BENCH(BM_OurStripOfJpeg10mb);
QM_MEDIA_BENCH(BM_ExiftoolStripOfJpeg10mb);

void print_ratios() {
  for (const char* format : {"jpeg", "png", "heic"}) {
    const std::string ours = std::string("ours ") + format;
    const std::string theirs = std::string("vipsthumbnail ") + format;
    if (const auto ratio = g_samples.ratio(ours, theirs)) {
      std::printf(
          "thumbnail %s: ours %.1f ms, vipsthumbnail %.1f ms, ratio %.3f (medians of %zu "
          "and %zu runs)\n",
          format, *g_samples.median(ours), *g_samples.median(theirs), *ratio, g_samples.count(ours),
          g_samples.count(theirs));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int status = qm::bench::run_then_print(argc, argv, print_ratios);
  std::error_code ignored;
  if (!g_fixture_dir.empty())
    std::filesystem::remove_all(g_fixture_dir, ignored);
  return status;
}
