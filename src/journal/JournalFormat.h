#pragma once

// The work's journal file: a header, then records. The photo file's bytes come once (with the
// name the work is known by), then a snapshot of the whole work (in the project file's encoding),
// then one record per history step, undo and redo, holding the tiles the event changed as they
// are afterwards and the small state. Each record is framed by its length and closed by a CRC-32
// of its body, so a reader tells a record cut short by a crash (dropped) from one damaged in the
// middle (the work is brought back up to it). Zeros after the last record (space allocated
// ahead and never written) end the records. Pure data: no files, threads, widgets or OpenGL; a
// reader of files supplies the bytes through TJournalInput.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

#include "History.h"
#include "Photo.h"
#include "ProjectFile.h"

inline constexpr char kJournalMagic[8] = {'C', 'S', 'J', 'O', 'U', 'R', 'N', 'L'};
// Version 2 added the work's name to the source record; version 1 journals are read as well.
inline constexpr uint32_t kJournalVersion = 2;
inline constexpr uint32_t kOldestJournalVersion = 1;
inline constexpr int kJournalHeaderBytes = 12;  // magic, then the version (little-endian)
// Framing around a record's body: its length before, its CRC-32 after.
inline constexpr int kJournalFrameBytes = 8;
// No record is larger: a snapshot of five layers of 2049x2049 with the photo file fits well.
inline constexpr uint32_t kMaxJournalRecordBytes = 1u << 30;

enum class TJournalRecordType : uint8_t { Source = 1, Snapshot = 2, Step = 3 };
enum class TJournalStepKind : uint8_t { Step = 0, Undo = 1, Redo = 2 };

QByteArray JournalHeader();
// Appends one framed record: length of the body, the body (type byte and payload), its CRC-32.
void AppendJournalRecord(QByteArray& out, TJournalRecordType type, const QByteArray& payload);

// One history tile as the event left it: one repeated pixel, or its pixels row by row.
using TJournalTile = THistoryTile;
// The pixel rectangle of a history tile (the last column and row reach the layer's edge).
struct TJournalTileRect {
  int X0, Y0, W, H;
};
TJournalTileRect JournalTileRect(int index);

struct TJournalStep {
  TJournalStepKind Kind = TJournalStepKind::Step;
  TEditState State;  // after the event; element textures are not kept (they are the GPU's)
  TProjectView View;
  std::vector<TJournalTile> Tiles;
};
QByteArray EncodeJournalStep(const TJournalStep& step);
// False for anything malformed; step is then unspecified.
bool DecodeJournalStep(const QByteArray& payload, TJournalStep& step);
// The two halves of decoding, for a reader that inflates on one thread and parses on another:
// raw is resized to the step's bytes (its memory reused when large enough).
// The memory grows with what the stream really holds, and a claimed size that the step's own tile
// count cannot reach is refused as soon as that count is inflated.
bool InflateJournalStep(const QByteArray& payload, QByteArray& raw);
// The size a step's payload claims to inflate to (0 when it claims none): known without inflating.
uint32_t JournalStepClaimedBytes(const QByteArray& payload);
bool ParseJournalStep(const QByteArray& raw, TJournalStep& step);

// The source record: the photo's upright size, whether it is mirrored, the name the work is known
// by (the photo's or project's file name without its folder, cut to kMaxJournalWorkNameBytes;
// empty for none), then the photo file's bytes. Journals of version 1 hold no name.
inline constexpr int kMaxJournalWorkNameBytes = 1024;
QByteArray EncodeJournalSource(const TPhotoSource& source, const QString& workName = {});
// The record's head alone, without copying the photo's bytes.
struct TJournalSourceHead {
  QSize Size;
  bool Mirrored = false;
  QString WorkName;
  qsizetype BytesAt = 0;  // where the photo file's bytes begin in the payload
};
bool DecodeJournalSourceHead(const QByteArray& payload, TJournalSourceHead& head);
bool DecodeJournalSource(const QByteArray& payload, TPhotoSource& source, QString* workName = nullptr);

// A snapshot: whether the work held unsaved changes then, and the work as a project (its photo
// file left out: the source record has it, with the mirror set as the snapshot says).
struct TJournalSnapshot {
  bool Unsaved = false;
  bool Mirrored = false;
  QByteArray Project;
};
QByteArray EncodeJournalSnapshot(const TJournalSnapshot& snapshot);
bool DecodeJournalSnapshot(const QByteArray& payload, TJournalSnapshot& snapshot);

struct TJournalRecord {
  TJournalRecordType Type = TJournalRecordType::Step;
  QByteArray Payload;
  qint64 End = 0;  // where the record ends in the file
};
enum class TJournalHeader : uint8_t {
  Ours,
  Newer,
  Foreign,
  Empty,  // no bytes, only zeros, or a header cut short: a crash before anything was written
};
enum class TJournalDamage : uint8_t {
  None,
  TornTail,  // the last record was cut short or never completed: dropped quietly
  Damaged,   // a record before the end fails its check: what follows it is lost
  TooLarge,  // the records go on past the reading bound: what follows the last one read is lost
};
struct TJournalContents {
  TJournalHeader Header = TJournalHeader::Foreign;
  uint32_t Version = 0;
  std::vector<TJournalRecord> Records;  // the good records before any damage
  TJournalDamage Damage = TJournalDamage::None;
  qint64 GoodBytes = 0;  // the length of the header and the good records
};
// The bytes of a journal, read piece by piece: from memory or from a file.
class TJournalInput {
 public:
  virtual ~TJournalInput() = default;
  virtual qint64 Size() const = 0;
  // Reads n bytes at offset at; false when they cannot all be read.
  virtual bool Read(qint64 at, char* out, qint64 n) = 0;
  // The first offset at or after at that holds data rather than a hole (Size() when none), and
  // the first offset at or after at where a hole starts (Size() when none).
  virtual qint64 NextData(qint64 at) { return at; }
  virtual qint64 NextHole(qint64) { return Size(); }
};
// Reads the records in order, checking each as it comes; no record is read that would end past
// bound (the journal is then TooLarge), so memory never exceeds what the bound lets through.
TJournalContents ReadJournal(TJournalInput& input, qint64 bound);
TJournalContents ParseJournal(const QByteArray& bytes);
