#pragma once
// Photos in the newer formats, made by code for tests, fuzz seeds and benchmarks: HEIC and AVIF
// through libheif's encoders, WebP through libwebp (its mux for the EXIF and ICCP chunks), TIFF
// through libtiff; each with an orientation and an optional ICC profile. Also the pictures and
// wide-gamut profiles they are made of. Header-only, so the fuzz seed makers (built with other
// flags) take it as well.

#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <QByteArray>
#include <QImage>
#include <QFile>
#include <QTemporaryFile>
#include <cstring>
#include <vector>

#include "ColourProfile.h"

namespace photo_samples {

// A small picture of two ramps and a checker of crossings: every pixel differs from its
// neighbours, so a codec has to keep real detail.
inline QImage Pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 16, y * 16, (x ^ y) * 8));
  return img;
}

// The wide-gamut profiles phones and cameras tag photos with: Display P3 (sRGB's curve) and
// Adobe RGB (a power law of 563/256).
inline QByteArray DisplayP3Profile() {
  return RgbIccProfile({0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290},
                       TToneCurve::Srgb);
}
inline QByteArray AdobeRgbProfile() {
  return RgbIccProfile({0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3290}, TToneCurve::Gamma,
                       563.0 / 256.0);
}

// A TIFF structure holding only an orientation, as EXIF blocks carry it.
inline QByteArray ExifWithOrientation(int orientation) {
  QByteArray b("II*\0", 4);
  const uchar rest[] = {8, 0, 0, 0,                                              // first directory
                        1, 0,                                                    // one entry
                        0x12, 0x01, 3, 0, 1, 0, 0, 0, uchar(orientation), 0, 0, 0,  // orientation
                        0, 0, 0, 0};                                             // no next one
  b.append(reinterpret_cast<const char*>(rest), sizeof rest);
  return b;
}

// HEVC (heic) or AV1 (avif); the orientation becomes the container's rotation and mirror.
// Empty when libheif has no encoder for the coding.
inline QByteArray Heif(const QImage& picture, bool av1, int orientation = 1,
                       const QByteArray& icc = {}, int quality = 90) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  const heif_compression_format coding = av1 ? heif_compression_AV1 : heif_compression_HEVC;
  QByteArray out;
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(context, coding, &encoder).code != heif_error_Ok) {
    heif_context_free(context);
    return out;
  }
  heif_encoder_set_lossy_quality(encoder, quality);
  heif_image* image = nullptr;
  heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                    &image);
  heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < rgb.height(); ++y)
    std::memcpy(plane + size_t(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
  if (!icc.isEmpty()) heif_image_set_raw_color_profile(image, "prof", icc.constData(), size_t(icc.size()));
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = static_cast<heif_orientation>(orientation);
  const bool encoded =
      heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok;
  heif_encoding_options_free(options);
  heif_image_release(image);
  heif_encoder_release(encoder);
  if (encoded) {
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* user) {
      static_cast<QByteArray*>(user)->append(static_cast<const char*>(data), qsizetype(size));
      return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    heif_context_write(context, &writer, &out);
  }
  heif_context_free(context);
  return out;
}

// Lossy (or lossless) WebP in the extended container, with EXIF orientation and ICCP profile
// chunks when asked for.
inline QByteArray Webp(const QImage& picture, int orientation = 1, const QByteArray& icc = {},
                       bool lossless = false) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  uint8_t* encoded = nullptr;
  const size_t size =
      lossless ? WebPEncodeLosslessRGB(rgb.constBits(), rgb.width(), rgb.height(),
                                       int(rgb.bytesPerLine()), &encoded)
               : WebPEncodeRGB(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()),
                               90, &encoded);
  QByteArray plain(reinterpret_cast<const char*>(encoded), qsizetype(size));
  WebPFree(encoded);
  if (orientation == 1 && icc.isEmpty()) return plain;
  WebPMux* mux = WebPMuxNew();
  const WebPData image{reinterpret_cast<const uint8_t*>(plain.constData()), size_t(plain.size())};
  WebPMuxSetImage(mux, &image, 1);
  const QByteArray exif = ExifWithOrientation(orientation);
  const WebPData exifData{reinterpret_cast<const uint8_t*>(exif.constData()), size_t(exif.size())};
  if (orientation != 1) WebPMuxSetChunk(mux, "EXIF", &exifData, 1);
  const WebPData iccData{reinterpret_cast<const uint8_t*>(icc.constData()), size_t(icc.size())};
  if (!icc.isEmpty()) WebPMuxSetChunk(mux, "ICCP", &iccData, 1);
  WebPData assembled{};
  QByteArray out;
  if (WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK)
    out = QByteArray(reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return out;
}

// An 8-bit RGB TIFF, LZW-coded in strips of 16 rows (or uncompressed), with its orientation tag
// and ICC profile.
inline QByteArray Tiff(const QImage& picture, int orientation = 1, const QByteArray& icc = {},
                       bool compressed = true) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  QTemporaryFile file;
  if (!file.open()) return {};
  const QByteArray path = file.fileName().toLocal8Bit();
  TIFF* tiff = TIFFOpen(path.constData(), "w");
  if (!tiff) return {};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(rgb.width()));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(rgb.height()));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compressed ? COMPRESSION_LZW : COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(orientation));
  if (!icc.isEmpty()) TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
  std::vector<uchar> row(size_t(rgb.width()) * 3);
  for (int y = 0; y < rgb.height(); ++y) {
    std::memcpy(row.data(), rgb.constScanLine(y), row.size());
    TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
  }
  TIFFClose(tiff);
  QFile written(file.fileName());
  return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

}  // namespace photo_samples
