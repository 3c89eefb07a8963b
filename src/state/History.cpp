/*
 * Keeps undo steps for the pixel layers and for the session's elements and settings. An edit runs
 * between Begin and Commit and announces its areas through TouchRect before changing them, so that
 * the old tiles can be saved. A step holds one state of its tiles, and Undo and Redo exchange it
 * with the layer's, so the same storage serves both directions; elements and settings are held
 * twice, as Before and After. steps_ is ordered from oldest to newest, and position_ counts those
 * applied at present. Keep trims the list to the budget, and Drop then frees inscription textures
 * that nothing can bring back.
 */
#include "History.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "ElementLight.h"
#include "Elements.h"
#include "Modes.h"
#include "TiledLayer.h"
#include "EditSession.h"

namespace {

constexpr int kTiles = TTiledLayer::TilesPerSide;
constexpr int kTile = TTiledLayer::TileSize;

// The history's tiles are the texture tiles, the last column and row of them reaching to the
// layer's edge so that every pixel belongs to one.
struct TRegion {
  int X0, Y0, W, H;
};
// Tiles are numbered row by row, so column and row are the remainder and quotient by kTiles. Tiles
// in the last column or row may differ in size from the others, so pixel counts have to come from
// W and H here, not from kTile.
TRegion RegionOf(int tile) {
  const int c = tile % kTiles, r = tile / kTiles;
  const int x0 = c * kTile, y0 = r * kTile;
  return {x0, y0, c == kTiles - 1 ? TTiledLayer::Side - x0 : kTile,
          r == kTiles - 1 ? TTiledLayer::Side - y0 : kTile};
}

uint32_t* RowAt(TTiledLayer& layer, int x, int y) {
  return reinterpret_cast<uint32_t*>(layer.Pixel(x, y));
}

// The colour the layer's tile holds throughout, if it holds one.
std::optional<uint32_t> TileColor(TTiledLayer& layer, int tile) {
  const TRegion g = RegionOf(tile);
  const uint32_t first = *RowAt(layer, g.X0, g.Y0);
  for (int y = 0; y < g.H; ++y) {
    // No early exit inside a row, so the compiler compares many pixels at once.
    const uint32_t* row = RowAt(layer, g.X0, g.Y0 + y);
    uint32_t differs = 0;
    for (int x = 0; x < g.W; ++x) differs |= row[x] ^ first;
    if (differs != 0) return std::nullopt;
  }
  return first;
}

// Compares field by field, with corners matched exactly and no tolerance. Commit relies on this to
// decide whether an edit changed anything. The Light map is not part of the comparison.
bool SameElement(const TPlacedElement& a, const TPlacedElement& b) {
  if (a.Present != b.Present || a.Texture != b.Texture || a.GrayTexture != b.GrayTexture ||
      a.Opacity != b.Opacity || a.Category != b.Category || a.PhotoLight != b.PhotoLight ||
      !SameColor(a.Color, b.Color))
    return false;
  for (int k = 0; k < 4; ++k)
    if (a.Corners.c[k].x != b.Corners.c[k].x || a.Corners.c[k].y != b.Corners.c[k].y) return false;
  return true;
}

// Marks the textures the history may free: those of inscriptions. Catalog textures are shared
// between elements and must not be released with a step.
bool OwnsTexture(const TPlacedElement& e) { return e.Category == CategoryInscriptions && e.Texture; }

}  // namespace

bool operator==(const TEditState& a, const TEditState& b) {
  // The sizes are compared first because this form of std::equal reads as many elements from b as
  // a has.
  return a.Elements.size() == b.Elements.size() &&
         std::equal(a.Elements.begin(), a.Elements.end(), b.Elements.begin(), SameElement) &&
         SameEdits(a, b);
}

// One tile's other state: a single repeated pixel (an empty tile costs nothing) or its pixels.
struct THistory::TTile {
  int Layer = 0;
  int Index = 0;
  bool Uniform = false;
  uint32_t Value = 0;
  std::vector<uint32_t> Data;  // W * H pixels, row by row, unless Uniform
  bool ChangedAlike = false;   // while the step is open: see NoteChangedAlike

  // A tile of one colour is kept as that colour, without copying or allocating.
  void Save(TTiledLayer& layer) {
    const TRegion g = RegionOf(Index);
    const std::optional<uint32_t> color = TileColor(layer, Index);
    Uniform = color.has_value();
    if (color) {
      Value = *color;
      // Swapping with an empty vector gives the memory back, where clear() would keep the
      // capacity.
      std::vector<uint32_t>().swap(Data);
      return;
    }
    Data.resize(size_t(g.W) * g.H);
    for (int y = 0; y < g.H; ++y)
      std::memcpy(&Data[size_t(y) * g.W], RowAt(layer, g.X0, g.Y0 + y), size_t(g.W) * 4);
  }
  bool Equals(TTiledLayer& layer) const {
    const TRegion g = RegionOf(Index);
    for (int y = 0; y < g.H; ++y) {
      const uint32_t* row = RowAt(layer, g.X0, g.Y0 + y);
      // A tile held as one colour has no Data, so each pixel is compared with Value instead.
      if (Uniform) {
        if (!std::all_of(row, row + g.W, [this](uint32_t p) { return p == Value; })) return false;
      } else if (std::memcmp(row, &Data[size_t(y) * g.W], size_t(g.W) * 4) != 0) {
        return false;
      }
    }
    return true;
  }
  // Exchanges the held state with the layer's.
  void SwapWith(TTiledLayer& layer) {
    const TRegion g = RegionOf(Index);
    if (Uniform) {
      // Save overwrites Value with the layer's present colour, so the colour to put back is copied
      // first.
      const uint32_t v = Value;
      Save(layer);
      layer.FillRect(g.X0, g.Y0, g.X0 + g.W, g.Y0 + g.H, v);  // an empty tile's memory goes
      return;
    }
    // One pass swaps and notes whether what the step now holds is a single colour.
    const uint32_t first = *RowAt(layer, g.X0, g.Y0);
    // Collects the bits in which the layer's old pixels differ from the first of them; it stays 0
    // only if all are equal, and then the tile shrinks to a single colour.
    uint32_t differs = 0;
    for (int y = 0; y < g.H; ++y) {
      uint32_t* held = &Data[size_t(y) * g.W];
      uint32_t* row = RowAt(layer, g.X0, g.Y0 + y);
      for (int x = 0; x < g.W; ++x) {
        const uint32_t p = row[x];
        row[x] = held[x];
        held[x] = p;
        differs |= p ^ first;
      }
    }
    if (differs == 0) {
      Uniform = true;
      Value = first;
      std::vector<uint32_t>().swap(Data);
    }
  }
  size_t Bytes() const { return sizeof(TTile) + Data.size() * 4; }
};

// One undoable edit. While it is applied, its tiles hold the pixels from before it; once undone,
// they hold those from after it. Bytes is the amount last added to bytes_, so exactly that amount
// has to be subtracted before the step changes size or leaves the list.
struct THistory::TStep {
  uint64_t Id = 0;
  std::vector<TTile> Tiles;
  std::vector<std::function<void()>> SelfInverse;
  TEditState Before, After;
  size_t Bytes = 0;
};

THistory::THistory(std::vector<TTiledLayer*> layers, std::function<TEditState()> capture,
                   std::function<void(const TEditState&)> apply, size_t budget,
                   std::function<void(TPlacedElement&)> release)
    : layers_(std::move(layers)),
      capture_(std::move(capture)),
      apply_(std::move(apply)),
      release_(std::move(release)),
      budget_(budget) {}

THistory::~THistory() = default;

// Does nothing without an observer. State points into the step itself, which a later edit may
// drop, so an observer that needs it for longer has to copy it. Colors, where given, runs parallel
// to Tiles.
void THistory::Tell(THistoryEvent event, const TStep* step, const TEditState* state,
                    std::vector<std::optional<uint32_t>> colors) const {
  if (!observer_) return;
  THistoryChange change;
  change.Event = event;
  change.State = state;
  change.Colors = std::move(colors);
  if (step) {
    change.Tiles.reserve(step->Tiles.size());
    for (const TTile& t : step->Tiles) change.Tiles.emplace_back(t.Layer, t.Index);
    change.SelfInverse = !step->SelfInverse.empty();
  }
  observer_(change);
}

void THistory::Begin() {
  // Edits may nest: only the outermost Begin opens a step, and only its matching Commit closes it,
  // so an edit made of smaller ones becomes a single undo.
  if (depth_++ > 0) return;
  Tell(THistoryEvent::Opening, nullptr, nullptr);
  open_ = std::make_unique<TStep>();
  open_->Before = capture_();
}

// Has to run before the pixels change, because Save copies what the layer holds now. The rectangle
// excludes x1 and y1 and is cut to the layer; without an open step or a valid layer nothing
// happens.
void THistory::TouchRect(int layer, int x0, int y0, int x1, int y1) {
  if (!open_ || layer < 0 || layer >= int(layers_.size()) || !layers_[layer]) return;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, TTiledLayer::Side);
  y1 = std::min(y1, TTiledLayer::Side);
  if (x0 >= x1 || y0 >= y1) return;
  // The last pixel is x1 - 1, so a rectangle from 0 to kTile touches column 0 alone, while one to
  // kTile + 1 reaches column 1 too. The min puts pixels past the last regular boundary into the
  // last tile.
  const int c0 = std::min(x0 / kTile, kTiles - 1), c1 = std::min((x1 - 1) / kTile, kTiles - 1);
  const int r0 = std::min(y0 / kTile, kTiles - 1), r1 = std::min((y1 - 1) / kTile, kTiles - 1);
  std::vector<std::pair<int, int>> changing;
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      const int index = r * kTiles + c;
      const auto held = std::find_if(open_->Tiles.begin(), open_->Tiles.end(), [&](const TTile& t) {
        return t.Layer == layer && t.Index == index;
      });
      // A tile already in the step keeps its first copy, since undo must return to the state
      // before the whole edit, not to one in the middle of it.
      if (held != open_->Tiles.end()) {
        held->ChangedAlike = false;  // the change about to come may not be alike
        continue;
      }
      TTile& t = open_->Tiles.emplace_back();
      t.Layer = layer;
      t.Index = index;
      t.Save(*layers_[layer]);
      if (observer_) changing.emplace_back(layer, index);
    }
  }
  // Only tiles new to the step are announced, and this happens before the caller changes them, so
  // the observer can still read the old pixels.
  TellChanging(std::move(changing));
}

void THistory::TellChanging(std::vector<std::pair<int, int>> tiles) const {
  if (!observer_ || tiles.empty()) return;
  THistoryChange change;
  change.Event = THistoryEvent::Changing;
  change.Tiles = std::move(tiles);
  observer_(change);
}

// An operation added through AddSelfInverse does not say which tiles it changes, so every tile of
// every existing layer is announced.
void THistory::TellAllChanging() const {
  if (!observer_) return;
  std::vector<std::pair<int, int>> tiles;
  for (int layer = 0; layer < int(layers_.size()); ++layer)
    if (layers_[layer])
      for (int index = 0; index < kTiles * kTiles; ++index) tiles.emplace_back(layer, index);
  TellChanging(std::move(tiles));
}

void THistory::TouchLayer(int layer) {
  TouchRect(layer, 0, 0, TTiledLayer::Side, TTiledLayer::Side);
}

// Tells Commit that all pixels of these tiles changed in the same way, so a tile of one colour
// still has one colour and reading a single pixel is enough. It has to follow the TouchRect for
// that change, which clears the mark. A wrong note could make Commit discard a changed tile.
void THistory::NoteChangedAlike(int layer, const std::vector<int>& tiles) {
  if (!open_) return;
  for (TTile& t : open_->Tiles)
    if (t.Layer == layer && std::find(tiles.begin(), tiles.end(), t.Index) != tiles.end())
      t.ChangedAlike = true;
}

// op must restore the layers when run a second time, as a mirror does. It is stored here but not
// run; Swap runs it on each later undo and redo.
void THistory::AddSelfInverse(std::function<void()> op) {
  if (!open_) return;
  TellAllChanging();  // the caller runs op next
  open_->SelfInverse.push_back(std::move(op));
}

size_t THistory::StepBytes(const TStep& step) {
  size_t bytes = sizeof(TStep) +
                 (step.Before.Elements.size() + step.After.Elements.size()) * sizeof(TPlacedElement);
  for (const TTile& t : step.Tiles) bytes += t.Bytes();
  // The light maps the step keeps alive, each once: before and after mostly share them.
  std::vector<const TElementLight*> maps;
  for (const auto* elements : {&step.Before.Elements, &step.After.Elements})
    for (const TPlacedElement& e : *elements)
      if (e.Light && std::find(maps.begin(), maps.end(), e.Light.get()) == maps.end())
        maps.push_back(e.Light.get());
  for (const TElementLight* m : maps) bytes += sizeof(TElementLight) + m->Map.size();
  return bytes;
}

bool THistory::Commit() {
  // An inner Commit only lowers the depth. One without a matching Begin, as after a Clear in the
  // middle of an edit, returns false and changes nothing.
  if (depth_ == 0 || --depth_ > 0) return false;
  std::unique_ptr<TStep> step = std::move(open_);
  // Tiles the edit left as they were cost nothing. The colour a tile was left in is worked out
  // where it costs little (a tile of one colour changed alike) or an observer needs it.
  std::vector<std::optional<uint32_t>> colors;
  size_t kept = 0;
  for (size_t i = 0; i < step->Tiles.size(); ++i) {
    TTile& t = step->Tiles[i];
    TTiledLayer& layer = *layers_[t.Layer];
    std::optional<uint32_t> after;
    bool same;
    // One pixel stands for the whole tile here: if the tile was saved as colour 0 and its first
    // pixel is now 5, it changed to 5 throughout.
    if (t.Uniform && t.ChangedAlike) {
      const TRegion g = RegionOf(t.Index);
      after = *RowAt(layer, g.X0, g.Y0);
      same = after == t.Value;
    } else if (observer_) {
      after = TileColor(layer, t.Index);
      // A tile saved as pixels had more than one colour, so if it has a single colour now it must
      // have changed, and the full comparison is skipped.
      same = t.Uniform ? after == t.Value : !after && t.Equals(layer);
    } else {
      same = t.Equals(layer);
    }
    if (same) continue;
    colors.push_back(after);
    // The test avoids moving a tile onto itself, which could lose its Data.
    if (kept != i) step->Tiles[kept] = std::move(t);
    ++kept;
  }
  step->Tiles.erase(step->Tiles.begin() + long(kept), step->Tiles.end());
  step->After = capture_();
  // An edit that left everything as it was makes no step, so the steps that could be redone
  // survive it.
  if (step->Tiles.empty() && step->SelfInverse.empty() && step->Before == step->After) return false;
  Keep(std::move(step), std::move(colors));
  return true;
}

void THistory::Keep(std::unique_ptr<TStep> step, std::vector<std::optional<uint32_t>> colors) {
  step->Id = nextId_++;
  step->Bytes = StepBytes(*step);

  // Dropped steps are gathered and passed to Drop only once steps_ is final, because Drop asks
  // HoldsTexture what the remaining steps still need. First to go are the undone steps, which a
  // new edit makes unreachable.
  std::vector<std::unique_ptr<TStep>> dropped;
  while (steps_.size() > position_) {
    dropped.push_back(std::move(steps_.back()));
    bytes_ -= dropped.back()->Bytes;
    steps_.pop_back();
  }
  bytes_ += step->Bytes;
  steps_.push_back(std::move(step));
  position_ = steps_.size();
  // The oldest steps go until the history fits; the newest always stays.
  while (bytes_ > budget_ && steps_.size() > 1) {
    // Remembers which step the oldest reachable state follows, for Modified. If the project was
    // saved after step 1 and step 1 is dropped here, undoing all the rest still arrives at the
    // saved state.
    bottomId_ = steps_.front()->Id;
    bytes_ -= steps_.front()->Bytes;
    dropped.push_back(std::move(steps_.front()));
    steps_.pop_front();
    --position_;
  }
  Drop(std::move(dropped));
  const TStep& kept = *steps_.back();
  Tell(THistoryEvent::Step, &kept, &kept.After, std::move(colors));
}

// Adds a finished step from tiles given as they are after it, writing them to the layers and
// working out the state before. Refused while an edit is open. Like any new step, it discards
// those that could be redone.
bool THistory::AddStep(std::vector<THistoryTileChange> tiles, const TEditState& after) {
  if (depth_ > 0) return false;
  auto step = std::make_unique<TStep>();
  step->Before = capture_();
  step->Tiles.reserve(tiles.size());
  if (observer_) {
    std::vector<std::pair<int, int>> changing;
    for (const THistoryTileChange& change : tiles)
      changing.emplace_back(change.After.Layer, change.After.Index);
    TellChanging(std::move(changing));
  }
  for (THistoryTileChange& change : tiles) {
    THistoryTile& given = change.After;
    if (given.Layer < 0 || given.Layer >= int(layers_.size()) || !layers_[given.Layer] ||
        given.Index < 0 || given.Index >= kTiles * kTiles)
      continue;
    const TRegion g = RegionOf(given.Index);
    // Pixels must cover the tile exactly, or the copies would read past their end. An entry that
    // does not fit is skipped, and the rest of the step goes on.
    if (!given.Uniform && given.Pixels.size() != size_t(g.W) * g.H) continue;
    TTiledLayer& layer = *layers_[given.Layer];
    TTile& t = step->Tiles.emplace_back();
    t.Layer = given.Layer;
    t.Index = given.Index;
    // The colour from before is known, so the old pixels need not be read or stored. It is not
    // compared with the layer: undo will fill the tile with whatever is given here.
    if (change.UniformBefore) {
      for (int y = 0; y < g.H; ++y) {
        uint32_t* row = RowAt(layer, g.X0, g.Y0 + y);
        if (given.Uniform)
          std::fill_n(row, g.W, given.Value);
        else
          std::memcpy(row, &given.Pixels[size_t(y) * g.W], size_t(g.W) * 4);
      }
      t.Uniform = true;
      t.Value = *change.UniformBefore;
    } else {
      if (given.Uniform) {
        t.Uniform = true;
        t.Value = given.Value;
      } else {
        t.Data = std::move(given.Pixels);
      }
      // What the tile holds is the pixels after the step: exchanged with the layer's, it holds
      // those from before.
      t.SwapWith(layer);
    }
    // The pixels were written directly through row pointers, so the tile is marked as changed
    // separately.
    layer.MarkTileDirty(given.Index % kTiles, given.Index / kTiles);
  }
  apply_(after);
  // Captured again after applying, so the step records what the session really holds now.
  step->After = capture_();
  // Kept even when it shows no change: the step it brings back was kept, for a change the
  // record does not hold (an element's texture or picture), and the undos and redos that follow
  // must reach the same steps as they did.
  Keep(std::move(step));
  return true;
}

// Redo runs the operations first and exchanges the tiles afterwards; undo exchanges the tiles
// first and runs the operations in reverse order. Pixel changes in a step that also has operations
// must therefore have been made after them, or undo would restore the wrong pixels.
std::vector<std::optional<uint32_t>> THistory::Swap(TStep& step, bool undo) {
  if (!step.SelfInverse.empty()) {
    TellAllChanging();
  } else if (observer_) {
    std::vector<std::pair<int, int>> tiles;
    for (const TTile& t : step.Tiles) tiles.emplace_back(t.Layer, t.Index);
    TellChanging(std::move(tiles));
  }
  if (!undo)
    for (auto& op : step.SelfInverse) op();
  // The exchange can turn pixels into one colour or back, which alters the step's size, so the old
  // amount is taken off first and the new one added below.
  bytes_ -= step.Bytes;
  // A tile the step held as one colour is that colour in the layer afterwards; of one it held as
  // pixels nothing is told. The mirror's edits change the tiles after the swap: nothing is told of
  // them either.
  std::vector<std::optional<uint32_t>> colors(step.Tiles.size());
  for (size_t i = step.Tiles.size(); i-- > 0;) {
    TTile& t = step.Tiles[i];
    // Read before SwapWith, which replaces Value with the colour or pixels the layer held until
    // now.
    if (t.Uniform && step.SelfInverse.empty()) colors[i] = t.Value;
    TTiledLayer& layer = *layers_[t.Layer];
    t.SwapWith(layer);
    layer.MarkTileDirty(t.Index % kTiles, t.Index / kTiles);
  }
  step.Bytes = StepBytes(step);
  bytes_ += step.Bytes;
  if (undo)
    for (auto it = step.SelfInverse.rbegin(); it != step.SelfInverse.rend(); ++it) (*it)();
  apply_(undo ? step.Before : step.After);
  return colors;
}

bool THistory::Undo() {
  if (!CanUndo()) return false;
  // With three steps applied, position_ goes from 3 to 2 and steps_[2] is undone; Redo then takes
  // steps_[2] again and puts position_ back to 3.
  TStep& step = *steps_[--position_];
  std::vector<std::optional<uint32_t>> colors = Swap(step, true);
  Tell(THistoryEvent::Undone, &step, &step.Before, std::move(colors));
  return true;
}

bool THistory::Redo() {
  if (!CanRedo()) return false;
  TStep& step = *steps_[position_++];
  std::vector<std::optional<uint32_t>> colors = Swap(step, false);
  Tell(THistoryEvent::Redone, &step, &step.After, std::move(colors));
  return true;
}

void THistory::Clear() {
  std::vector<std::unique_ptr<TStep>> dropped;
  for (auto& s : steps_) dropped.push_back(std::move(s));
  steps_.clear();
  if (open_) dropped.push_back(std::move(open_));
  // An edit still in progress loses its step as well, and with the depth at 0 its later Commit
  // returns false.
  depth_ = 0;
  position_ = 0;
  bytes_ = 0;
  bottomId_ = savedId_ = 0;
  Drop(std::move(dropped));
  Tell(THistoryEvent::Cleared, nullptr, nullptr);
}

bool THistory::Modified() const {
  // Compares the newest applied step with the one at the last save, so undoing back to the saved
  // point counts as unmodified. Once the saved step has been undone and replaced by a new edit,
  // its Id is gone and the state counts as modified until the next save.
  const uint64_t top = position_ > 0 ? steps_[position_ - 1]->Id : bottomId_;
  return top != savedId_;
}

void THistory::MarkSaved() {
  savedId_ = position_ > 0 ? steps_[position_ - 1]->Id : bottomId_;
  Tell(THistoryEvent::Saved, nullptr, nullptr);
}

bool THistory::HoldsTexture(uint32_t texture) const {
  auto in = [texture](const TEditState& s) {
    return std::any_of(s.Elements.begin(), s.Elements.end(), [texture](const TPlacedElement& e) {
      return OwnsTexture(e) && e.Texture == texture;
    });
  };
  // The open step counts too, so an inscription deleted during an edit keeps its texture until
  // that edit can be undone.
  if (open_ && in(open_->Before)) return true;
  return std::any_of(steps_.begin(), steps_.end(),
                     [&](const auto& s) { return in(s->Before) || in(s->After); });
}

// The steps passed in must already be out of steps_, or HoldsTexture would still find their
// textures there and nothing would be freed.
void THistory::Drop(std::vector<std::unique_ptr<TStep>> dropped) {
  if (!release_ || dropped.empty()) return;
  // An inscription's texture goes with the last step that could bring it back, unless it is on
  // the picture now.
  std::set<uint32_t> live;
  for (const TPlacedElement& e : capture_().Elements)
    if (OwnsTexture(e)) live.insert(e.Texture);
  // The same inscription usually appears in Before and After and in several steps; this set makes
  // sure its texture is released once.
  std::set<uint32_t> released;
  for (const auto& step : dropped) {
    for (const TEditState* s : {&step->Before, &step->After}) {
      for (TPlacedElement e : s->Elements) {
        if (!OwnsTexture(e) || live.count(e.Texture) || released.count(e.Texture) ||
            HoldsTexture(e.Texture))
          continue;
        released.insert(e.Texture);
        release_(e);
      }
    }
  }
}

TEditState CaptureEditState(const TEditSession& session) {
  TEditState s;
  static_cast<TEditSettings&>(s) = session.CaptureSettings();
  // Copies live records only, leaving out leftovers past LastElementIndex. An index of -1 gives 0
  // and an empty list.
  const int n = std::min(session.LastElementIndex + 1, int(session.Elements.size()));
  if (n > 0) s.Elements.assign(session.Elements.begin(), session.Elements.begin() + n);
  return s;
}

void ApplyEditState(TEditSession& session, const TEditState& s) {
  session.Elements = s.Elements;
  session.LastElementIndex = int(s.Elements.size()) - 1;
  // The index could now mean another element or none, so the choice is given up.
  session.ActiveElement = -1;
  session.ApplySettings(s, false);
}

void TEditSession::StartHistory() {
  // A layer's position in this list is the number that tiles and TouchRect use for it, so the
  // order has to stay fixed. The callbacks keep a pointer to this session, which must therefore
  // stay at its address while the history exists.
  const auto layers = Layers();
  std::vector<TTiledLayer*> held(layers.begin(), layers.end());
  held.push_back(PaintRecordLayer.get());  // at kLayerPaintRecord
  History = std::make_unique<THistory>(
      std::move(held),
      [this] { return CaptureEditState(*this); },
      [this](const TEditState& s) { ApplyEditState(*this, s); }, THistory::DefaultBudget,
      [this](TPlacedElement& e) {
        if (ElementTextures) ElementTextures->Release(e);
      });
}

// These wrappers let editing code run unchanged in a session without a history: they do nothing
// then, and HistoryCommit returns false.
void HistoryBegin(TEditSession& session) {
  if (session.History) session.History->Begin();
}
bool HistoryCommit(TEditSession& session) {
  return session.History && session.History->Commit();
}
void HistoryNoteChangedAlike(TEditSession& session, int layer, const std::vector<int>& tiles) {
  if (session.History) session.History->NoteChangedAlike(layer, tiles);
}

void HistoryTouchRect(TEditSession& session, int layer, int x0, int y0, int x1, int y1) {
  if (session.History) session.History->TouchRect(layer, x0, y0, x1, y1);
}
void HistoryTouchLayer(TEditSession& session, int layer) {
  if (session.History) session.History->TouchLayer(layer);
}

namespace {

bool MoveInHistory(TEditSession& session, bool undo) {
  if (!session.History) return false;
  // Taken before the move, because the history replaces the element list. Comparing both lists
  // finds inscriptions that left the picture; a texture is freed only if no step records it.
  const TEditState was = CaptureEditState(session);
  if (!(undo ? session.History->Undo() : session.History->Redo())) return false;
  if (!session.ElementTextures) return true;
  const TEditState now = CaptureEditState(session);
  std::set<uint32_t> kept;
  for (const TPlacedElement& e : now.Elements)
    if (OwnsTexture(e)) kept.insert(e.Texture);
  for (TPlacedElement e : was.Elements) {
    if (!OwnsTexture(e) || kept.count(e.Texture) || session.History->HoldsTexture(e.Texture))
      continue;
    // Added so that a second record with the same texture does not release it again.
    kept.insert(e.Texture);
    session.ElementTextures->Release(e);
  }
  return true;
}

}  // namespace

bool HistoryUndo(TEditSession& session) { return MoveInHistory(session, true); }
bool HistoryRedo(TEditSession& session) { return MoveInHistory(session, false); }
