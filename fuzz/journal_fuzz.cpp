// The journal reader on any bytes, two ways. With the first byte even, the rest is a journal
// file as it stands: the framing, the checksums and the damage found. With it odd, the rest is
// split at each byte 0x1E into records framed with valid checksums (the first a source, the
// second a snapshot, the others steps compressed as the writer does), so that the record
// decoders are reached. Whatever a decoder accepts must be safe to replay.
#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "JournalFormat.h"
#include "TiledLayer.h"

namespace {

void CheckStep(const TJournalStep& step) {
  for (const TJournalTile& t : step.Tiles) {
    if (t.Layer < 0 || t.Layer >= kLayerCount || t.Index < 0 ||
        t.Index >= TTiledLayer::TilesPerSide * TTiledLayer::TilesPerSide)
      std::abort();
    const TJournalTileRect g = JournalTileRect(t.Index);
    if (!t.Uniform && t.Pixels.size() != size_t(g.W) * size_t(g.H)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  QByteArray bytes;
  if (data[0] & 1) {
    bytes = JournalHeader();
    const QList<QByteArray> parts = rest.split('\x1e');
    for (qsizetype i = 0; i < parts.size(); ++i) {
      const TJournalRecordType type = i == 0   ? TJournalRecordType::Source
                                      : i == 1 ? TJournalRecordType::Snapshot
                                               : TJournalRecordType::Step;
      AppendJournalRecord(bytes, type, type == TJournalRecordType::Step ? qCompress(parts[i], 1) : parts[i]);
    }
  } else {
    bytes = rest;
  }
  const TJournalContents contents = ParseJournal(bytes);
  if (contents.GoodBytes > bytes.size()) std::abort();
  for (const TJournalRecord& r : contents.Records) {
    TPhotoSource source;
    QString workName;
    TJournalSnapshot snapshot;
    TJournalStep step;
    switch (r.Type) {
      case TJournalRecordType::Source: DecodeJournalSource(r.Payload, source, &workName); break;
      case TJournalRecordType::Snapshot: DecodeJournalSnapshot(r.Payload, snapshot); break;
      case TJournalRecordType::Step:
        if (DecodeJournalStep(r.Payload, step)) CheckStep(step);
        break;
    }
  }
  return 0;
}
