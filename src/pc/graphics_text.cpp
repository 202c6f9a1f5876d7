#include "pc/graphics_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "pc/graphics.h"
#include "pc/video.h"

namespace pc::graphics {

namespace {

constexpr int kFontSize = 8;
// A screen seldom holds more; past this the oldest records go, so that a
// program writing text over text forever cannot grow the list.
constexpr size_t kMaxRuns = 4096;
constexpr size_t kMaxOutlines = 1024;

struct Area {
  int x1, y1, x2, y2;
  bool meets(int ax1, int ay1, int ax2, int ay2) const { return ax1 <= x2 && ax2 >= x1 && ay1 <= y2 && ay2 >= y1; }
  bool meets(const GlyphBox& b) const { return meets(b.x1, b.y1, b.x2, b.y2); }
};

// Glyphs enlarged from the 8 x 8 font and drawn as filled squares: first a
// bar of whole glyph cells clears the place, then one square of k x k per
// lit font pixel. Each cell's squares are compared with the font.
struct ScaledText {
  bool active = false;
  int x = 0, y = 0, scale = 0, cells = 0;
  int colour = -1;
  std::vector<std::array<uint8_t, kFontSize>> bits;
};

struct Layer {
  std::mutex mutex;
  TextLayer records;
  ScaledText scaled;
  std::atomic<uint64_t> generation{1};
};

Layer& layer() {
  static Layer l;
  return l;
}

void changed(Layer& l) { l.generation.fetch_add(1, std::memory_order_relaxed); }

// The character whose glyph has these rows, or -1.
int char_of_glyph(const std::array<uint8_t, kFontSize>& rows) {
  static const std::unordered_map<uint64_t, int> table = [] {
    std::unordered_map<uint64_t, int> t;
    for (int c = 255; c >= 0; --c) {  // the lowest code wins where glyphs repeat
      const uint8_t* g = glyph(static_cast<uint8_t>(c));
      uint64_t key = 0;
      for (int r = 0; r < kFontSize; ++r) key = key << 8 | g[r];
      t[key] = c;
    }
    return t;
  }();
  uint64_t key = 0;
  for (int r = 0; r < kFontSize; ++r) key = key << 8 | rows[r];
  auto it = table.find(key);
  return it == table.end() ? -1 : it->second;
}

// The enlarged text read so far, when every cell is a glyph of the font and
// at least one is not blank.
bool scaled_run(const ScaledText& s, TextRun& out) {
  if (!s.active || s.colour < 0) return false;
  std::string text;
  for (const auto& cell : s.bits) {
    int c = char_of_glyph(cell);
    if (c < 0) return false;
    text += static_cast<char>(c);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.find_first_not_of(' ') == std::string::npos) return false;
  out = TextRun{s.x, s.y, kFontSize * s.scale, kFontSize * s.scale, false, s.colour, text};
  return true;
}

// Splits the runs by glyph: those glyphs for which drop() holds go.
// True when any went.
template <typename Drop>
bool drop_glyphs(std::vector<TextRun>& runs, Drop drop) {
  // Most drawing touches no text: look before copying.
  const bool any = std::any_of(runs.begin(), runs.end(), [&](const TextRun& r) {
    for (int i = 0; i < static_cast<int>(r.text.size()); ++i)
      if (drop(glyph_box(r, i))) return true;
    return false;
  });
  if (!any) return false;
  std::vector<TextRun> kept;
  kept.reserve(runs.size());
  bool dropped = false;
  for (const TextRun& r : runs) {
    TextRun piece = r;
    piece.text.clear();
    for (int i = 0; i < static_cast<int>(r.text.size()); ++i) {
      const GlyphBox b = glyph_box(r, i);
      if (drop(b)) {
        dropped = true;
        if (!piece.text.empty()) kept.push_back(piece);
        piece.text.clear();
        continue;
      }
      if (piece.text.empty()) {
        piece.x = b.x1;
        piece.y = r.vertical ? b.y2 : b.y1;
      }
      piece.text += r.text[static_cast<size_t>(i)];
    }
    if (!piece.text.empty()) kept.push_back(piece);
  }
  runs.swap(kept);
  return dropped;
}

// An outline goes when the area reaches one of its edges.
bool outline_hit(const Outline& o, const Area& a) {
  if (!a.meets(o.x1, o.y1, o.x2, o.y2)) return false;
  const bool inside = a.x1 > o.x1 && a.x2 < o.x2 && a.y1 > o.y1 && a.y2 < o.y2;
  return !inside;
}

void cover_locked(Layer& l, const Area& a) {
  TextLayer& t = l.records;
  bool any = drop_glyphs(t.runs, [&](const GlyphBox& b) { return a.meets(b); });
  any |= std::erase_if(t.outlines, [&](const Outline& o) { return outline_hit(o, a); }) > 0;
  any |= std::erase_if(t.rules, [&](const Rule& r) { return a.meets(r.x1, r.y, r.x2, r.y); }) > 0;
  if (any) changed(l);
}

// Ends the enlarged text being read: kept as a run when it is one.
void finish_scaled(Layer& l) {
  if (!l.scaled.active) return;
  TextRun run;
  if (scaled_run(l.scaled, run)) l.records.runs.push_back(run);
  l.scaled = {};
  changed(l);
}

void add_run_locked(Layer& l, const TextRun& run) {
  if (run.text.empty()) return;
  // Glyphs drawn over older ones win: the older ones are no longer readable.
  drop_glyphs(l.records.runs, [&](const GlyphBox& b) {
    for (int i = 0; i < static_cast<int>(run.text.size()); ++i) {
      const GlyphBox n = glyph_box(run, i);
      if (Area{n.x1, n.y1, n.x2, n.y2}.meets(b)) return true;
    }
    return false;
  });
  l.records.runs.push_back(run);
  if (l.records.runs.size() > kMaxRuns) l.records.runs.erase(l.records.runs.begin());
  changed(l);
}

// An outline or rule drawn (again): the newest of its kind, the oldest going
// past the limit.
template <typename T>
void keep_newest(std::vector<T> TextLayer::*list, const T& item) {
  Layer& l = layer();
  std::lock_guard<std::mutex> lock(l.mutex);
  finish_scaled(l);
  std::vector<T>& v = l.records.*list;
  std::erase(v, item);
  v.push_back(item);
  if (v.size() > kMaxOutlines) v.erase(v.begin());
  changed(l);
}

}  // namespace

GlyphBox glyph_box(const TextRun& run, int i) {
  if (run.vertical) {
    // Glyph i lies i glyph widths up from the first, turned on its side.
    const int bottom = run.y - i * run.glyph_width;
    return {run.x, bottom - run.glyph_width + 1, run.x + run.glyph_height - 1, bottom};
  }
  const int left = run.x + i * run.glyph_width;
  return {left, run.y, left + run.glyph_width - 1, run.y + run.glyph_height - 1};
}

TextLayer text_layer() {
  Layer& l = layer();
  if (!video().graphics_active()) return {};
  std::lock_guard<std::mutex> lock(l.mutex);
  TextLayer out = l.records;
  TextRun run;
  if (scaled_run(l.scaled, run)) out.runs.push_back(run);
  return out;
}

uint64_t text_layer_generation() { return layer().generation.load(std::memory_order_relaxed); }

namespace text_record {

void forget_all() {
  Layer& l = layer();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.records = {};
  l.scaled = {};
  changed(l);
}

void text(const TextRun& run, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  Layer& l = layer();
  std::lock_guard<std::mutex> lock(l.mutex);
  finish_scaled(l);
  std::vector<TextRun> whole = {run};
  drop_glyphs(whole, [&](const GlyphBox& b) {
    return b.x1 < clip_x1 || b.y1 < clip_y1 || b.x2 > clip_x2 || b.y2 > clip_y2;
  });
  for (const TextRun& r : whole) add_run_locked(l, r);
}

void outline(const Outline& o) { keep_newest(&TextLayer::outlines, o); }

void rule(const Rule& r) { keep_newest(&TextLayer::rules, r); }

void fill(int x1, int y1, int x2, int y2, int colour) {
  Layer& l = layer();
  std::lock_guard<std::mutex> lock(l.mutex);
  ScaledText& s = l.scaled;
  const int k = s.scale;
  const bool dot = s.active && x2 - x1 + 1 == k && y2 - y1 + 1 == k && x1 >= s.x && y1 >= s.y &&
                   (x1 - s.x) % k == 0 && (y1 - s.y) % k == 0 && y1 < s.y + kFontSize * k &&
                   x1 < s.x + s.cells * kFontSize * k && (s.colour < 0 || s.colour == colour);
  if (dot) {
    s.colour = colour;
    const int col = (x1 - s.x) / k, row = (y1 - s.y) / k;
    s.bits[static_cast<size_t>(col / kFontSize)][static_cast<size_t>(row)] |=
        static_cast<uint8_t>(0x80 >> (col % kFontSize));
    changed(l);
    return;
  }
  finish_scaled(l);
  cover_locked(l, {x1, y1, x2, y2});
  // A bar of whole square glyph cells may be the ground of enlarged text.
  const int h = y2 - y1 + 1, w = x2 - x1 + 1;
  if (h >= 2 * kFontSize && h % kFontSize == 0 && w % h == 0) {
    s.active = true;
    s.x = x1;
    s.y = y1;
    s.scale = h / kFontSize;
    s.cells = w / h;
    s.colour = -1;
    s.bits.assign(static_cast<size_t>(s.cells), {});
  }
}

TextLayer capture(int x1, int y1, int x2, int y2) {
  Layer& l = layer();
  std::lock_guard<std::mutex> lock(l.mutex);
  finish_scaled(l);
  const Area a{x1, y1, x2, y2};
  TextLayer out;
  out.runs = l.records.runs;
  drop_glyphs(out.runs, [&](const GlyphBox& b) { return !a.meets(b); });
  for (TextRun& r : out.runs) {
    r.x -= x1;
    r.y -= y1;
  }
  for (Outline o : l.records.outlines) {
    if (!outline_hit(o, a)) continue;
    o.x1 -= x1, o.x2 -= x1, o.y1 -= y1, o.y2 -= y1;
    out.outlines.push_back(o);
  }
  for (Rule r : l.records.rules) {
    if (!a.meets(r.x1, r.y, r.x2, r.y)) continue;
    r.x1 -= x1, r.x2 -= x1, r.y -= y1;
    out.rules.push_back(r);
  }
  return out;
}

void restore(int x, int y, int width, int height, const TextLayer& saved) {
  Layer& l = layer();
  std::lock_guard<std::mutex> lock(l.mutex);
  finish_scaled(l);
  // What the area showed goes, outlines whose edge passes through it
  // included: the saved records bring back whatever of them lay in it.
  const Area a{x, y, x + width - 1, y + height - 1};
  TextLayer& t = l.records;
  drop_glyphs(t.runs, [&](const GlyphBox& b) { return a.meets(b); });
  std::erase_if(t.outlines, [&](const Outline& o) { return outline_hit(o, a); });
  std::erase_if(t.rules, [&](const Rule& r) { return a.meets(r.x1, r.y, r.x2, r.y); });
  for (TextRun r : saved.runs) {
    r.x += x;
    r.y += y;
    t.runs.push_back(r);
  }
  for (Outline o : saved.outlines) {
    o.x1 += x, o.x2 += x, o.y1 += y, o.y2 += y;
    std::erase(t.outlines, o);
    t.outlines.push_back(o);
  }
  for (Rule r : saved.rules) {
    r.x1 += x, r.x2 += x, r.y += y;
    std::erase(t.rules, r);
    t.rules.push_back(r);
  }
  if (t.runs.size() > kMaxRuns) t.runs.erase(t.runs.begin(), t.runs.begin() + static_cast<long>(t.runs.size() - kMaxRuns));
  changed(l);
}

}  // namespace text_record

}  // namespace pc::graphics
