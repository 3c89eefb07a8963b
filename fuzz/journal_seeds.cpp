/*
 * Encodes one source, one snapshot and one step, then arranges them in both forms the fuzz target
 * accepts: a framed journal file, whole or torn, and bare payloads separated by 0x1E.
 */
#include <QImage>

#include "JournalFormat.h"
#include "seeds.h"

namespace {

TJournalStep SampleStep() {
  TJournalStep step;
  step.State.Elements.resize(1);
  step.State.Elements[0].Present = 1;
  step.State.Elements[0].Category = 3;
  step.State.Elements[0].Text = QStringLiteral("Napis");
  QImage mask(8, 4, QImage::Format_Grayscale8);
  mask.fill(200);
  step.State.Elements[0].Mask = mask;
  TJournalTile& t = step.Tiles.emplace_back();
  t.Layer = 4;
  t.Index = 63;
  const TJournalTileRect g = JournalTileRect(63);
  // A tile that is not uniform must hold exactly W x H pixels, which the fuzz target checks after
  // decoding.
  t.Pixels.assign(size_t(g.W) * g.H, 0x80402010u);
  // A uniform tile carries one colour and leaves its pixel list empty.
  step.Tiles.push_back({1, 0, true, 0xFF00FF00u, {}});
  return step;
}

}  // namespace

SeedList Seeds() {
  TPhotoSource source;
  source.Bytes = QByteArray("not really a photo");
  source.Size = QSize(4, 3);
  const QByteArray sourcePayload = EncodeJournalSource(source);
  const QByteArray snapshotPayload = EncodeJournalSnapshot({true, false, QByteArray("PK\3\4")});
  const QByteArray stepPayload = EncodeJournalStep(SampleStep());
  QByteArray file = JournalHeader();
  AppendJournalRecord(file, TJournalRecordType::Source, sourcePayload);
  AppendJournalRecord(file, TJournalRecordType::Snapshot, snapshotPayload);
  AppendJournalRecord(file, TJournalRecordType::Step, stepPayload);
  // The records for the odd-byte form: the step as it is before compression.
  QByteArray parts("\x01");
  // The target compresses step parts itself, so the encoded step is unpacked here to avoid
  // compressing it twice.
  parts += sourcePayload + '\x1e' + snapshotPayload + '\x1e' + qUncompress(stepPayload);
  return {
      {"journal.bin", QByteArray(1, '\0') + file},
      {"torn.bin", QByteArray(1, '\0') + file.left(file.size() - 7)},
      {"records.bin", parts},
  };
}
