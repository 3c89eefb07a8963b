#pragma once
// Colour profiles put into photos by hand, for tests: a JPEG given an ICC profile in its APP2
// segment, and a profile's tags overwritten in place (to make one that parses but lies).
// Header-only, Qt alone.

#include <QByteArray>
#include <QtEndian>
#include <cstring>

namespace icc_samples {

// The JPEG with the profile in one "ICC_PROFILE" APP2 segment right after its start marker.
inline QByteArray JpegWithIccProfile(const QByteArray& jpeg, const QByteArray& icc) {
  QByteArray segment("\xFF\xE2", 2);
  const int length = 2 + 12 + 2 + int(icc.size());
  segment += char(length >> 8);
  segment += char(length & 0xFF);
  segment += QByteArray("ICC_PROFILE\0", 12);
  segment += char(1);  // piece 1 of 1
  segment += char(1);
  segment += icc;
  return jpeg.left(2) + segment + jpeg.mid(2);
}

// The profile with the data of tag signature (for example "rXYZ") replaced by bytes, written
// over its start; unchanged when the tag is missing or shorter.
inline QByteArray WithTagData(QByteArray icc, const char signature[4], const QByteArray& bytes) {
  if (icc.size() < 132) return icc;
  const auto* data = reinterpret_cast<const uchar*>(icc.constData());
  const quint32 count = qFromBigEndian<quint32>(data + 128);
  for (quint32 i = 0; i < count && 132 + 12 * qint64(i + 1) <= icc.size(); ++i) {
    const uchar* entry = data + 132 + 12 * i;
    if (std::memcmp(entry, signature, 4) != 0) continue;
    const quint32 offset = qFromBigEndian<quint32>(entry + 4);
    const quint32 size = qFromBigEndian<quint32>(entry + 8);
    if (size >= quint32(bytes.size()) && qint64(offset) + size <= icc.size())
      std::memcpy(icc.data() + offset, bytes.constData(), size_t(bytes.size()));
  }
  return icc;
}

// An XYZ tag's data: its type, four reserved bytes, then X, Y and Z as s15.16 numbers.
inline QByteArray XyzTagData(double x, double y, double z) {
  QByteArray out("XYZ \0\0\0\0", 8);
  for (const double v : {x, y, z}) {
    uchar be[4];
    qToBigEndian<qint32>(qint32(v * 65536.0), be);
    out.append(reinterpret_cast<const char*>(be), 4);
  }
  return out;
}

}  // namespace icc_samples
