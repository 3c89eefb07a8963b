#pragma once

// Undo and redo of the user's edits. A step holds, for each layer tile the edit changed, the
// tile's other state (before the edit while it can be undone, after it once undone): undo and redo
// swap that copy with the layer, so a brush stroke costs the tiles it touched. The small editing
// state (elements, colours, opacities) is kept whole before and after each step. The oldest
// steps go first once the held memory passes the budget.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "EditRecords.h"
#include "EditSession.h"

class TTiledLayer;

// What an edit may change besides layer pixels: the elements and the undoable settings (the
// tools' choices ride along but count for nothing and are not brought back).
struct TEditState : TEditSettings {
  std::vector<TPlacedElement> Elements;  // the live part of the list, 0 ... LastElementIndex
};
bool operator==(const TEditState& a, const TEditState& b);

// What the history tells an observer (the work's journal), on the interface thread.
enum class THistoryEvent : uint8_t {
  Opening,  // a step is about to change the work: it is as the last event left it
  Changing,  // the tiles listed are about to change; they still hold what the last event left
  Step,     // a step was kept
  Undone,
  Redone,
  Cleared,  // every step forgotten (a new photo or project follows)
  Saved,    // the work was kept in a file
};
struct THistoryChange {
  THistoryEvent Event = THistoryEvent::Step;
  // The tiles the event changed, as (layer, tile index); the layers hold their new pixels.
  std::vector<std::pair<int, int>> Tiles;
  // The step runs edits that undo themselves (the mirror): its tiles do not say what changed.
  bool SelfInverse = false;
  const TEditState* State = nullptr;  // the small state after the event (Step, Undone, Redone)
  // For Step, Undone and Redone, one per tile in Tiles: the colour the tile now holds throughout,
  // when the history knows it holds one (it reads a step's tiles anyway), so an observer need not
  // read them again; empty when not known.
  std::vector<std::optional<uint32_t>> Colors;
};

// One tile's pixels handed to or from the history whole: one repeated pixel, or the tile's
// pixels row by row (its width times its height: the last column and row reach the layer's edge).
struct THistoryTile {
  int Layer = 0;
  int Index = 0;  // row * TilesPerSide + column
  bool Uniform = false;
  uint32_t Value = 0;
  std::vector<uint32_t> Pixels;
};

// A tile a step changed, as the step left it; and, when the caller knows the tile was of one
// colour before the step, that colour, which spares reading the layer.
struct THistoryTileChange {
  THistoryTile After;
  std::optional<uint32_t> UniformBefore;
};

class THistory {
 public:
  static constexpr size_t DefaultBudget = size_t(256) << 20;
  // The layers a step may touch, by index; they must outlive the history or be unset first.
  // capture and apply read and write the editing state the steps restore; release frees what an
  // element owns alone once no step can bring it back.
  THistory(std::vector<TTiledLayer*> layers, std::function<TEditState()> capture,
           std::function<void(const TEditState&)> apply, size_t budget = DefaultBudget,
           std::function<void(TPlacedElement&)> release = {});
  ~THistory();

  // Opens a step, or joins the open one: steps nest, the outermost Commit closes it.
  void Begin();
  // Before-copies of the tiles of layer that meet the pixel rectangle [x0, x1) x [y0, y1), taken
  // once per step; call before changing those pixels. No effect without an open step.
  void TouchRect(int layer, int x0, int y0, int x1, int y1);
  void TouchLayer(int layer);
  // The open step's edit changed every pixel of these tiles of layer alike (each pixel's new
  // value the same function of its old one), as the caller knows without reading them: a tile of
  // one colour before is of one colour after, and closing the step reads one pixel of it instead
  // of all. Tiles the step has not touched are ignored; touching a tile again forgets its note.
  void NoteChangedAlike(int layer, const std::vector<int>& tiles);
  // An edit of layer pixels that undoes itself when run again (the mirror): run once more by
  // undo and by redo instead of keeping tiles.
  void AddSelfInverse(std::function<void()> op);
  // Closes the step (outermost call only). A step that changed nothing is forgotten; a kept one
  // clears the redo steps and may drop the oldest ones. True when a step was kept.
  bool Commit();
  bool StepOpen() const { return depth_ > 0; }
  // Keeps a step whose outcome is known whole (a journal brought back): each tile is written
  // into its layer, the pixels it replaces are kept for undo (in the tile's own buffer, without
  // copying again), and the small state goes to after. Every tile counts as changed; none is
  // compared. Tiles out of range or of the wrong size are skipped. The step is kept even when it
  // changes nothing, so that steps kept and steps brought back stay one for one. No effect while
  // a step is open; true when a step was kept.
  bool AddStep(std::vector<THistoryTileChange> tiles, const TEditState& after);

  // Undo and redo mark the tiles they restore dirty; the caller uploads them.
  bool CanUndo() const { return depth_ == 0 && position_ > 0; }
  bool CanRedo() const { return depth_ == 0 && position_ < steps_.size(); }
  bool Undo();
  bool Redo();
  // Forgets every step (a new photo).
  void Clear();

  // True when the picture differs from the one last marked saved (or opened).
  bool Modified() const;
  void MarkSaved();

  size_t Steps() const { return steps_.size(); }
  size_t Bytes() const { return bytes_; }
  size_t Budget() const { return budget_; }
  void SetBudget(size_t budget) { budget_ = budget; }
  // Told of every kept step, undo, redo, clearing and save; one observer at a time.
  void SetObserver(std::function<void(const THistoryChange&)> observer) {
    observer_ = std::move(observer);
  }
  // True while a step can bring back an element with this texture.
  bool HoldsTexture(uint32_t texture) const;

 private:
  struct TTile;
  struct TStep;
  // Returns the colours the swapped tiles now hold, as THistoryChange::Colors has them.
  std::vector<std::optional<uint32_t>> Swap(TStep& step, bool undo);
  void Tell(THistoryEvent event, const TStep* step, const TEditState* state,
            std::vector<std::optional<uint32_t>> colors = {}) const;
  void TellChanging(std::vector<std::pair<int, int>> tiles) const;
  void TellAllChanging() const;
  void Keep(std::unique_ptr<TStep> step, std::vector<std::optional<uint32_t>> colors = {});
  void Drop(std::vector<std::unique_ptr<TStep>> dropped);
  static size_t StepBytes(const TStep& step);

  std::vector<TTiledLayer*> layers_;
  std::function<TEditState()> capture_;
  std::function<void(const TEditState&)> apply_;
  std::function<void(TPlacedElement&)> release_;
  std::function<void(const THistoryChange&)> observer_;
  size_t budget_;
  std::deque<std::unique_ptr<TStep>> steps_;
  size_t position_ = 0;  // steps before it are done, those from it on undone
  size_t bytes_ = 0;
  std::unique_ptr<TStep> open_;
  int depth_ = 0;
  uint64_t nextId_ = 1;
  uint64_t savedId_ = 0;   // the id of the step at the top when saved; 0 for none
  uint64_t bottomId_ = 0;  // the id of the last step dropped as the oldest; 0 for none
};

// What the session's history keeps and brings back of its small state.
TEditState CaptureEditState(const TEditSession& session);
void ApplyEditState(TEditSession& session, const TEditState& s);
// Shorthands that do nothing while the session has no history.
void HistoryBegin(TEditSession& session);
bool HistoryCommit(TEditSession& session);
void HistoryTouchRect(TEditSession& session, int layer, int x0, int y0, int x1, int y1);
void HistoryTouchLayer(TEditSession& session, int layer);
void HistoryNoteChangedAlike(TEditSession& session, int layer, const std::vector<int>& tiles);
// Undo and redo of the session's history. An inscription texture the live elements held that
// neither they nor any step hold afterwards is freed: a texture remade for an element that a
// recovered step brought back without one belongs to no step.
bool HistoryUndo(TEditSession& session);
bool HistoryRedo(TEditSession& session);
// One step over a scope: what the scope changes is undone at once.
class THistoryStep {
 public:
  explicit THistoryStep(TEditSession& session) : session_(session) { HistoryBegin(session_); }
  ~THistoryStep() { HistoryCommit(session_); }
  THistoryStep(const THistoryStep&) = delete;
  THistoryStep& operator=(const THistoryStep&) = delete;

 private:
  TEditSession& session_;
};
