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
  // Named (the photo's file name) and, as version 1 wrote it, unnamed.
  const QByteArray sourcePayload = EncodeJournalSource(source, QStringLiteral("zdjęcie auta.jpg"));
  const QByteArray unnamedSourcePayload = EncodeJournalSource(source);
  const QByteArray snapshotPayload = EncodeJournalSnapshot({true, false, QByteArray("PK\3\4")});
  const QByteArray stepPayload = EncodeJournalStep(SampleStep());
  QByteArray file = JournalHeader();
  AppendJournalRecord(file, TJournalRecordType::Source, sourcePayload);
  AppendJournalRecord(file, TJournalRecordType::Snapshot, snapshotPayload);
  AppendJournalRecord(file, TJournalRecordType::Step, stepPayload);
  // The records for the odd-byte form: the step as it is before compression.
  QByteArray parts("\x01");
  parts += sourcePayload + '\x1e' + snapshotPayload + '\x1e' + qUncompress(stepPayload);
  // Space allocated ahead and never written; a length past any record right after the snapshot;
  // a step claiming more than its two tiles can hold.
  QByteArray overLong = file.left(file.size() - stepPayload.size() - kJournalFrameBytes - 1);
  overLong += QByteArray("\xf0\xff\xff\x7f", 4) + QByteArray(64, 'x');
  QByteArray claiming = stepPayload;
  claiming[0] = 0;
  claiming[1] = 0x40;  // 4 MB
  QByteArray lying = JournalHeader();
  AppendJournalRecord(lying, TJournalRecordType::Source, unnamedSourcePayload);
  AppendJournalRecord(lying, TJournalRecordType::Snapshot, snapshotPayload);
  AppendJournalRecord(lying, TJournalRecordType::Step, claiming);
  return {
      {"journal.bin", QByteArray(1, '\0') + file},
      {"zero-tail.bin", QByteArray(1, '\0') + file + QByteArray(4096, '\0')},
      {"over-long.bin", QByteArray(1, '\0') + overLong},
      {"claiming.bin", QByteArray(1, '\0') + lying},
      {"torn.bin", QByteArray(1, '\0') + file.left(file.size() - 7)},
      {"records.bin", parts},
  };
}
