/*
 * Recognises WebP data, checks its header and decodes it to a 24-bit picture with its colour
 * profile and orientation. DecodeWebpPhoto runs WebpHeader first, so a truncated, unsupported or
 * animated file is turned down before any picture memory is allocated. The pixels are decoded
 * next, and the metadata chunks are read last.
 */
#include "WebpDecode.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "ColourProfile.h"
#include "Exif.h"
#include "PhotoHeader.h"

namespace {

// Assembles a little-endian number, lowest byte first: 10 01 00 00 in hex is 272.
quint32 Le32(const uchar* p) {
  return (quint32{p[3]} << 24) | (quint32{p[2]} << 16) | (quint32{p[1]} << 8) | p[0];
}

// A chunk of the extended format, empty when there is none.
QByteArray Chunk(WebPDemuxer* demux, const char* name, qint64 limit) {
  WebPChunkIterator chunk;
  QByteArray bytes;
  if (WebPDemuxGetChunk(demux, name, 1, &chunk)) {
    // A chunk above the limit is left out and looks the same to the caller as an absent one. The
    // bytes are copied before the iterator is released.
    if (qint64(chunk.chunk.size) <= limit)
      bytes = QByteArray(reinterpret_cast<const char*>(chunk.chunk.bytes),
                         qsizetype(chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return bytes;
}

}  // namespace

bool LooksLikeWebp(const uchar* data, qint64 size) {
  // Bytes 4 to 7 hold the length, which is not checked here.
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

TPhotoStatus WebpHeader(const uchar* data, qint64 size) {
  // The container declares its length after the first eight bytes; a file shorter than that
  // was cut short.
  if (size < 12 + 8 || qint64{Le32(data + 4)} + 8 > size) return TPhotoStatus{TPhotoError::NoSize, {}};
  WebPBitstreamFeatures features;
  const VP8StatusCode code = WebPGetFeatures(data, size_t(size), &features);
  if (code == VP8_STATUS_UNSUPPORTED_FEATURE) return TPhotoStatus{TPhotoError::Unsupported, {}};
  if (code != VP8_STATUS_OK) return TPhotoStatus{TPhotoError::NoSize, {}};
  TPhotoStatus status = CheckPhotoSize(features.width, features.height);
  // A size error takes precedence; only a picture of acceptable size is reported as an animation.
  if (status.Ok() && features.has_animation) status.Error = TPhotoError::Unsupported;
  return status;
}

TDecodedPhoto DecodeWebpPhoto(const uchar* data, qint64 size) {
  TDecodedPhoto out;
  const TPhotoStatus header = WebpHeader(data, size);
  if (!header.Ok()) {
    out.Error = header.Error;
    return out;
  }
  QImage picture(header.DeclaredSize, QImage::Format_RGB888);
  if (picture.isNull()) {
    out.Error = TPhotoError::OutOfMemory;
    return out;
  }
  // QImage pads rows to four bytes, so the decoder needs the real stride: 5 pixels take 15 bytes
  // in a row of 16.
  if (!WebPDecodeRGBInto(data, size_t(size), picture.bits(), size_t(picture.sizeInBytes()),
                         int(picture.bytesPerLine()))) {
    out.Error = TPhotoError::Damaged;
    return out;
  }
  const WebPData whole{data, size_t(size)};
  // Metadata is optional: if the container cannot be parsed here, the decoded picture is still
  // returned without it.
  if (WebPDemuxer* demux = WebPDemux(&whole)) {
    out.IccProfile = Chunk(demux, "ICCP", kMaxIccProfileBytes);
    const QByteArray exif = Chunk(demux, "EXIF", qint64(1) << 20);
    out.Orientation = ExifOrientation(reinterpret_cast<const uchar*>(exif.constData()), exif.size());
    WebPDemuxDelete(demux);
  }
  out.Picture = std::move(picture);
  return out;
}
