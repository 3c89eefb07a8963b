#pragma once
// Test helpers: PNG files with compressed text chunks added, as a hostile file carries them.

#include <QByteArray>
#include <QtGlobal>

namespace png_chunks {

inline quint32 Crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= uchar(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

inline void AppendBe32(QByteArray& out, quint32 v) {
  for (int s = 24; s >= 0; s -= 8) out.append(char(v >> s));
}

inline QByteArray Chunk(const char* type, const QByteArray& data) {
  const QByteArray typed = QByteArray(type, 4) + data;
  QByteArray out;
  AppendBe32(out, quint32(data.size()));
  out += typed;
  AppendBe32(out, Crc32(typed));
  return out;
}

// The PNG with `count` text chunks, zTXt and iTXt in turn, each inflating to `inflated` bytes,
// half of them after the header chunk and half before the end chunk.
inline QByteArray WithTextChunks(QByteArray png, int count, int inflated) {
  const QByteArray deflated = qCompress(QByteArray(inflated, 'A'), 9).mid(4);  // a zlib stream
  QByteArray early, late;
  for (int i = 0; i < count; ++i) {
    const QByteArray keyword = "Comment" + QByteArray::number(i);
    const QByteArray chunk = i % 2 ? Chunk("iTXt", keyword + QByteArray("\0\1\0\0\0", 5) + deflated)
                                   : Chunk("zTXt", keyword + QByteArray("\0\0", 2) + deflated);
    (i < count / 2 ? early : late) += chunk;
  }
  png.insert(png.size() - 12, late);
  png.insert(8 + 25, early);
  return png;
}

}  // namespace png_chunks
