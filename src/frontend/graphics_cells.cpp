#include "frontend/graphics_cells.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "pc/cp437.h"
#include "pc/graphics.h"

namespace frontend {

namespace g = pc::graphics;

namespace {

constexpr int kFont = 8;  // the graphics font's glyphs are 8 x 8, enlarged by whole factors
// The PC's text rows in graphics modes: the 8 x 8 font up to 200 lines, the
// 8 x 14 font up to 350, the 8 x 16 font above.
constexpr int kSmallModeLines = 200, kMediumModeLines = 350;
constexpr int kSmallRow = 8, kMediumRow = 14, kLargeRow = 16;
// A box's ground is one colour when this share of its inside has it (percent).
constexpr int kFilledPercent = 60;
// A glyph still shows when this share of its lit pixels has one colour (percent):
// the pointer may lie over part of it.
constexpr int kGlyphIntactPercent = 75;

constexpr char32_t kHorizontal = U'\u2500', kVertical = U'\u2502';
constexpr char32_t kTopLeft = U'\u250C', kTopRight = U'\u2510', kBottomLeft = U'\u2514', kBottomRight = U'\u2518';
constexpr char32_t kLeftJoint = U'\u251C', kRightJoint = U'\u2524';

int brightness(uint32_t p) {
  return static_cast<int>((p >> 16) & 0xFF) * 3 + static_cast<int>((p >> 8) & 0xFF) * 6 + static_cast<int>(p & 0xFF);
}

struct Pixels {
  const std::vector<uint32_t>& px;
  int w, h;
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
};

// The most frequent of a few colours.
class Tally {
 public:
  void add(uint32_t c) {
    for (auto& e : counts_)
      if (e.first == c) {
        ++e.second;
        ++total_;
        return;
      }
    counts_.emplace_back(c, 1);
    ++total_;
  }
  uint32_t top(int& count) const {
    uint32_t best = 0;
    count = 0;
    for (const auto& e : counts_)
      if (e.second > count) {
        best = e.first;
        count = e.second;
      }
    return best;
  }
  int total() const { return total_; }

 private:
  std::vector<std::pair<uint32_t, int>> counts_;
  int total_ = 0;
};

// A glyph of the layer that the picture still shows.
struct Shown {
  uint8_t ch = 0;
  g::GlyphBox box{};
  uint32_t fg = 0, bg = 0;
};

// Reads glyph i of the run back from the picture: its lit pixels must share
// one colour and stand out from the rest of its box.
bool still_shown(const Pixels& p, const g::TextRun& run, int i, Shown& out) {
  const g::GlyphBox b = g::glyph_box(run, i);
  if (!p.inside(b.x1, b.y1) || !p.inside(b.x2, b.y2)) return false;
  const auto ch = static_cast<uint8_t>(run.text[static_cast<size_t>(i)]);
  const uint8_t* rows = g::glyph(ch);
  const int sx = std::max(1, run.glyph_width / kFont), sy = std::max(1, run.glyph_height / kFont);
  Tally lit, ground;
  for (int gy = 0; gy < kFont; ++gy)
    for (int gx = 0; gx < kFont; ++gx) {
      // The middle of the font pixel's block on the screen.
      int x, y;
      if (run.vertical) {
        x = b.x1 + gy * sy + sy / 2;
        y = b.y2 - gx * sx - sx / 2;
      } else {
        x = b.x1 + gx * sx + sx / 2;
        y = b.y1 + gy * sy + sy / 2;
      }
      ((rows[gy] & (0x80 >> gx)) ? lit : ground).add(p.at(x, y));
    }
  int lit_count = 0, ground_count = 0;
  out.ch = ch;
  out.box = b;
  out.bg = ground.top(ground_count);
  if (lit.total() == 0) {
    out.fg = out.bg;
    return true;
  }
  out.fg = lit.top(lit_count);
  if (lit_count * 100 < lit.total() * kGlyphIntactPercent) return false;
  return ground.total() == 0 || out.bg != out.fg;
}

// Glyphs that belong together on one line (or one column of vertical text).
struct Segment {
  std::vector<Shown> glyphs;  // left to right; vertical text from its first glyph upward
  bool vertical = false;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the pixels it covers
  std::vector<int> cols;               // horizontal: the column of each glyph
  int col = 0;                         // vertical: its column
  int ideal_row = 0;
  int row = -1;  // where it went (vertical: its top row); -1 not shown
  int box = -1;
  int centre_y() const { return (y1 + y2) / 2; }
};

// An outline with text inside, drawn as a frame around its lines.
struct Box {
  g::Outline o;
  std::vector<int> segments;
  // The lines inside from top to bottom: the y they stand for, the segments
  // on them (none for a rule) and the rule's colour.
  struct Entry {
    int y = 0;
    std::vector<int> segments;
    bool rule = false;
  };
  std::vector<Entry> entries;
  std::vector<int> entry_rows;  // relative to the top border
  int c0 = 0, c1 = 0;           // border columns
  int height = 0;               // rows with both borders
  int ideal_top = 0, top = -1;
  uint32_t edge = 0, ground = 0;
  bool filled = false;
};

class Layout {
 public:
  Layout(const Pixels& p, CellGrid grid) : p_(p), grid_(grid), taken_(static_cast<size_t>(grid.cols) * grid.rows, false) {}

  int col_of(int x) const { return std::clamp(static_cast<int>(static_cast<int64_t>(x) * grid_.cols / p_.w), 0, grid_.cols - 1); }
  int row_of(int y) const { return std::clamp(static_cast<int>(static_cast<int64_t>(y) * grid_.rows / p_.h), 0, grid_.rows - 1); }

  bool free(int c0, int c1, int top, int height) const {
    for (int r = top; r < top + height; ++r)
      for (int c = c0; c <= c1; ++c)
        if (taken_[static_cast<size_t>(r) * grid_.cols + c]) return false;
    return true;
  }
  void take(int c0, int c1, int top, int height) {
    for (int r = std::max(0, top); r < std::min(grid_.rows, top + height); ++r)
      for (int c = c0; c <= c1; ++c) taken_[static_cast<size_t>(r) * grid_.cols + c] = true;
  }
  // The free place nearest below the wanted row, else above it; -1 when none.
  int place(int c0, int c1, int height, int wanted) const {
    if (height > grid_.rows) return -1;
    wanted = std::clamp(wanted, 0, grid_.rows - height);
    for (int t = wanted; t + height <= grid_.rows; ++t)
      if (free(c0, c1, t, height)) return t;
    for (int t = wanted - 1; t >= 0; --t)
      if (free(c0, c1, t, height)) return t;
    return -1;
  }

 private:
  const Pixels& p_;
  CellGrid grid_;
  std::vector<bool> taken_;
};

std::vector<Segment> segments_of(const Pixels& p, const g::TextLayer& layer) {
  std::vector<Segment> out;
  // Horizontal glyphs by line: top and glyph height.
  std::map<std::pair<int, int>, std::vector<Shown>> lines;
  for (const g::TextRun& run : layer.runs) {
    Segment vertical;
    vertical.vertical = true;
    for (int i = 0; i < static_cast<int>(run.text.size()); ++i) {
      Shown s;
      const bool shown = still_shown(p, run, i, s);
      if (!run.vertical) {
        if (shown) lines[{run.y, run.glyph_height}].push_back(s);
        continue;
      }
      if (shown) vertical.glyphs.push_back(s);
      if ((!shown || i + 1 == static_cast<int>(run.text.size())) && !vertical.glyphs.empty()) {
        out.push_back(vertical);
        vertical.glyphs.clear();
      }
    }
  }
  for (auto& [key, glyphs] : lines) {
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const Shown& a, const Shown& b) { return a.box.x1 < b.box.x1; });
    Segment seg;
    for (const Shown& s : glyphs) {
      const int glyph_width = s.box.x2 - s.box.x1 + 1;
      // More than one glyph's width of room between them: apart.
      if (!seg.glyphs.empty() && s.box.x1 - seg.glyphs.back().box.x2 - 1 > glyph_width) {
        out.push_back(seg);
        seg.glyphs.clear();
      }
      seg.glyphs.push_back(s);
    }
    if (!seg.glyphs.empty()) out.push_back(seg);
  }
  for (Segment& s : out) {
    s.x1 = s.y1 = std::numeric_limits<int>::max();
    s.x2 = s.y2 = std::numeric_limits<int>::min();
    for (const Shown& gl : s.glyphs) {
      s.x1 = std::min(s.x1, gl.box.x1);
      s.y1 = std::min(s.y1, gl.box.y1);
      s.x2 = std::max(s.x2, gl.box.x2);
      s.y2 = std::max(s.y2, gl.box.y2);
    }
  }
  return out;
}

// Moves a horizontal segment by d columns; glyphs that fall outside the grid go.
void shift_columns(Segment& s, int d, int cols) {
  std::vector<Shown> glyphs;
  std::vector<int> at;
  for (size_t i = 0; i < s.glyphs.size(); ++i) {
    const int c = s.cols[i] + d;
    if (c < 0 || c >= cols) continue;
    glyphs.push_back(s.glyphs[i]);
    at.push_back(c);
  }
  s.glyphs.swap(glyphs);
  s.cols.swap(at);
}

// Columns of a horizontal segment: glyphs that touch take neighbouring cells,
// apart ones their own place; the whole kept inside the grid.
void assign_columns(Segment& s, const Layout& l, int cols) {
  if (s.vertical) {
    s.col = l.col_of((s.x1 + s.x2) / 2);
    return;
  }
  s.cols.clear();
  for (size_t i = 0; i < s.glyphs.size(); ++i) {
    const int mapped = l.col_of(s.glyphs[i].box.x1);
    if (i == 0) s.cols.push_back(mapped);
    else if (s.glyphs[i].box.x1 == s.glyphs[i - 1].box.x2 + 1) s.cols.push_back(s.cols.back() + 1);
    else s.cols.push_back(std::max(mapped, s.cols.back() + 1));
  }
  shift_columns(s, std::min(0, cols - 1 - s.cols.back()), cols);
}


// The boxes: each outline with segments inside; a segment belongs to the
// smallest outline around it.
std::vector<Box> boxes_of(const g::TextLayer& layer, std::vector<Segment>& segs) {
  std::vector<Box> boxes;
  std::vector<int> box_of_outline(layer.outlines.size(), -1);
  auto area = [](const g::Outline& o) { return static_cast<int64_t>(o.x2 - o.x1 + 1) * (o.y2 - o.y1 + 1); };
  for (size_t si = 0; si < segs.size(); ++si) {
    Segment& s = segs[si];
    if (s.vertical) continue;  // a box holds lines
    int best = -1;
    for (size_t oi = 0; oi < layer.outlines.size(); ++oi) {
      const g::Outline& o = layer.outlines[oi];
      if (s.x1 < o.x1 || s.x2 > o.x2 || s.y1 < o.y1 || s.y2 > o.y2) continue;
      if (best < 0 || area(o) < area(layer.outlines[static_cast<size_t>(best)])) best = static_cast<int>(oi);
    }
    if (best < 0) continue;
    int& b = box_of_outline[static_cast<size_t>(best)];
    if (b < 0) {
      b = static_cast<int>(boxes.size());
      boxes.push_back(Box{});
      boxes.back().o = layer.outlines[static_cast<size_t>(best)];
    }
    s.box = b;
    boxes[static_cast<size_t>(b)].segments.push_back(static_cast<int>(si));
  }
  for (Box& b : boxes) {
    std::map<int, Box::Entry> by_y;
    for (int si : b.segments) {
      Box::Entry& e = by_y[segs[static_cast<size_t>(si)].centre_y()];
      e.y = segs[static_cast<size_t>(si)].centre_y();
      e.segments.push_back(si);
    }
    for (const g::Rule& r : layer.rules) {
      if (r.y <= b.o.y1 || r.y >= b.o.y2 || r.x2 < b.o.x1 || r.x1 > b.o.x2 || by_y.count(r.y)) continue;
      Box::Entry& e = by_y[r.y];
      e.y = r.y;
      e.rule = true;
    }
    for (auto& [y, e] : by_y) b.entries.push_back(e);
  }
  return boxes;
}

// The frame of a box: its rows and columns, from its outline widened to hold
// its lines, which keep their order a row apart at least.
void size_box(Box& b, std::vector<Segment>& segs, const Layout& l, CellGrid grid) {
  b.ideal_top = l.row_of(b.o.y1);
  b.entry_rows.clear();
  int last = 0;
  for (const Box::Entry& e : b.entries) {
    last = std::max(last + 1, l.row_of(e.y) - b.ideal_top);
    b.entry_rows.push_back(last);
  }
  b.height = std::max(l.row_of(b.o.y2) - b.ideal_top, last + 1) + 1;
  if (b.height > grid.rows) {
    // No room for the outline's own rows: the lines one under another.
    for (size_t i = 0; i < b.entry_rows.size(); ++i) b.entry_rows[i] = static_cast<int>(i) + 1;
    b.height = std::min(grid.rows, static_cast<int>(b.entries.size()) + 2);
  }
  b.c0 = l.col_of(b.o.x1);
  b.c1 = l.col_of(b.o.x2);
  int first_col = b.c0 + 1, end_col = b.c0;
  for (int si : b.segments) {
    Segment& s = segs[static_cast<size_t>(si)];
    if (s.cols.empty()) continue;
    if (s.cols.front() < first_col) shift_columns(s, first_col - s.cols.front(), grid.cols + 1);
    if (!s.cols.empty()) end_col = std::max(end_col, s.cols.back());
  }
  b.c1 = std::max(b.c1, end_col + 1);
  if (b.c1 >= grid.cols) {
    const int d = b.c1 - (grid.cols - 1);
    const int move = std::min(d, b.c0);
    b.c0 -= move;
    b.c1 -= move;
    for (int si : b.segments) {
      Segment& s = segs[static_cast<size_t>(si)];
      shift_columns(s, -move, b.c1);  // what still does not fit goes
    }
    b.c1 = std::min(b.c1, grid.cols - 1);
  }
}

// The colours of a box: its edge, and its ground when one colour fills it.
void colour_box(Box& b, const Pixels& p) {
  const g::Outline& o = b.o;
  const int mid_y = std::clamp((o.y1 + o.y2) / 2, 0, p.h - 1);
  b.edge = p.at(std::clamp(o.x1, 0, p.w - 1), mid_y);
  Tally inside;
  const int w = o.x2 - o.x1 - 1, h = o.y2 - o.y1 - 1;
  if (w <= 0 || h <= 0) return;
  const int step = std::max(1, std::max(w, h) / 24);
  for (int y = o.y1 + 1; y < o.y2; y += step)
    for (int x = o.x1 + 1; x < o.x2; x += step)
      if (p.inside(x, y)) inside.add(p.at(x, y));
  int n = 0;
  b.ground = inside.top(n);
  b.filled = inside.total() > 0 && n * 100 >= inside.total() * kFilledPercent;
}

}  // namespace

CellGrid graphics_grid(int width, int height, int term_cols, int term_rows) {
  CellGrid g;
  if (width <= 0 || height <= 0 || term_cols <= 0 || term_rows <= 0) return g;
  const int row_pixels = height <= kSmallModeLines ? kSmallRow : height <= kMediumModeLines ? kMediumRow : kLargeRow;
  const int glyph_cols = std::max(1, width / kFont);
  const int glyph_rows = std::max(1, height / row_pixels);
  int kx = std::max(1, term_cols / glyph_cols), ky = std::max(1, term_rows / glyph_rows);
  kx = std::min(kx, 2 * ky);
  ky = std::min(ky, 2 * kx);
  g.cols = std::clamp(glyph_cols * kx, 1, term_cols);
  g.rows = std::clamp(glyph_rows * ky, 1, term_rows);
  return g;
}

void GraphicsCells::build(const std::vector<uint32_t>& pixels, int width, int height, CellGrid grid,
                          const g::TextLayer& layer) {
  grid_ = {std::max(1, grid.cols), std::max(1, grid.rows)};
  width_ = width;
  height_ = height;
  const size_t n = static_cast<size_t>(grid_.cols) * grid_.rows;
  cells_.assign(n, GraphicsCell{});
  origin_x_.assign(n, -1);
  origin_y_.assign(n, -1);
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) return;
  const Pixels p{pixels, width, height};
  Layout l(p, grid_);

  std::vector<Segment> segs = segments_of(p, layer);
  for (Segment& s : segs) {
    assign_columns(s, l, grid_.cols);
    s.ideal_row = l.row_of(s.centre_y());
  }
  std::vector<Box> boxes = boxes_of(layer, segs);

  // Boxes first, as they were drawn: menus and message boxes lie on top.
  for (Box& b : boxes) {
    size_box(b, segs, l, grid_);
    colour_box(b, p);
    int top = l.place(b.c0, b.c1, b.height, b.ideal_top);
    if (top < 0) top = std::clamp(b.ideal_top, 0, grid_.rows - b.height);
    b.top = top;
    l.take(b.c0, b.c1, top, b.height);
    for (size_t i = 0; i < b.entries.size(); ++i) {
      // Lines past a frame cut to the grid are not shown.
      const int row = b.entry_rows[i] < b.height - 1 ? top + b.entry_rows[i] : -1;
      for (int si : b.entries[i].segments) segs[static_cast<size_t>(si)].row = row;
    }
  }
  // Then the free lines, top to bottom.
  std::vector<size_t> order;
  for (size_t i = 0; i < segs.size(); ++i)
    if (segs[i].box < 0 && !segs[i].glyphs.empty()) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::make_pair(segs[a].ideal_row, segs[a].x1) < std::make_pair(segs[b].ideal_row, segs[b].x1);
  });
  for (size_t i : order) {
    Segment& s = segs[i];
    if (s.vertical) {
      const int h = static_cast<int>(s.glyphs.size());
      s.row = l.place(s.col, s.col, h, s.ideal_row - h / 2);
      if (s.row >= 0) l.take(s.col, s.col, s.row, h);
    } else if (!s.cols.empty()) {
      s.row = l.place(s.cols.front(), s.cols.back(), 1, s.ideal_row);
      if (s.row >= 0) l.take(s.cols.front(), s.cols.back(), s.row, 1);
    }
  }

  // The picture, without the glyphs that are shown as text.
  std::vector<uint32_t> ground(pixels);
  for (const Segment& s : segs) {
    if (s.row < 0) continue;
    for (const Shown& gl : s.glyphs)
      for (int y = std::max(0, gl.box.y1); y <= std::min(height - 1, gl.box.y2); ++y)
        for (int x = std::max(0, gl.box.x1); x <= std::min(width - 1, gl.box.x2); ++x)
          ground[static_cast<size_t>(y) * width + x] = 0xFF000000u | gl.bg;
  }
  // Two picture rows a cell, each showing its brightest pixel, so that a star
  // of a pixel or two is not lost between the samples of a coarse grid.
  auto brightest = [&](int x0, int x1, int y0, int y1) {
    x1 = std::max(x1, x0 + 1);
    y1 = std::max(y1, y0 + 1);
    uint32_t best = ground[static_cast<size_t>(y0) * width + x0];
    int best_level = -1;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t v = ground[static_cast<size_t>(y) * width + x];
        if (const int level = brightness(v); level > best_level) {
          best_level = level;
          best = v;
        }
      }
    return best & 0xFFFFFF;
  };
  for (int r = 0; r < grid_.rows; ++r) {
    const int y0 = (2 * r) * height / (2 * grid_.rows);
    const int y1 = (2 * r + 1) * height / (2 * grid_.rows);
    const int y2 = (2 * r + 2) * height / (2 * grid_.rows);
    for (int c = 0; c < grid_.cols; ++c) {
      const int x0 = c * width / grid_.cols, x1 = (c + 1) * width / grid_.cols;
      GraphicsCell& cell = cells_[index(c, r)];
      cell.fg = brightest(x0, x1, y0, y1);
      cell.bg = brightest(x0, x1, y1, y2);
    }
  }

  auto put = [&](int c, int r, char32_t ch, uint32_t fg, uint32_t bg, int ox, int oy) {
    if (c < 0 || r < 0 || c >= grid_.cols || r >= grid_.rows) return;
    const size_t i = index(c, r);
    cells_[i] = {ch, fg, bg, true};
    origin_x_[i] = std::clamp(ox, 0, width - 1);
    origin_y_[i] = std::clamp(oy, 0, height - 1);
  };

  for (const Box& b : boxes) {
    const g::Outline& o = b.o;
    const int span = b.c1 - b.c0 + 1;
    auto x_of = [&](int c) { return o.x1 + ((c - b.c0) * 2 + 1) * (o.x2 - o.x1 + 1) / (2 * span); };
    const int bottom = b.top + b.height - 1;
    std::vector<int> entry_at(static_cast<size_t>(b.height), -1);
    for (size_t i = 0; i < b.entries.size(); ++i)
      if (b.entry_rows[i] < b.height - 1) entry_at[static_cast<size_t>(b.entry_rows[i])] = static_cast<int>(i);
    for (int r = b.top; r <= bottom; ++r) {
      const int rel = r - b.top;
      // The pixel row a frame row stands for.
      int y = o.y1 + rel * (o.y2 - o.y1) / std::max(1, b.height - 1);
      const int e = entry_at[static_cast<size_t>(rel)];
      if (e >= 0) y = b.entries[static_cast<size_t>(e)].y;
      if (r == b.top || r == bottom) {
        y = r == b.top ? o.y1 : o.y2;
        for (int c = b.c0; c <= b.c1; ++c) {
          const char32_t ch = c == b.c0 ? (r == b.top ? kTopLeft : kBottomLeft)
                              : c == b.c1 ? (r == b.top ? kTopRight : kBottomRight)
                                          : kHorizontal;
          put(c, r, ch, b.edge, b.ground, x_of(c), y);
        }
        continue;
      }
      const bool rule = e >= 0 && b.entries[static_cast<size_t>(e)].rule;
      put(b.c0, r, rule ? kLeftJoint : kVertical, b.edge, b.ground, o.x1, y);
      put(b.c1, r, rule ? kRightJoint : kVertical, b.edge, b.ground, o.x2, y);
      for (int c = b.c0 + 1; c < b.c1; ++c) {
        const int x = x_of(c);
        if (rule) {
          put(c, r, kHorizontal, b.edge, b.ground, x, y);
        } else if (b.filled) {
          // The ground where the line is: a highlight bar shows behind it.
          const uint32_t under = e >= 0 && p.inside(x, y) ? p.at(x, y) : b.ground;
          put(c, r, U' ', under, under, x, y);
        }
      }
    }
  }

  for (const Segment& s : segs) {
    if (s.row < 0) continue;
    for (size_t i = 0; i < s.glyphs.size(); ++i) {
      const Shown& gl = s.glyphs[i];
      const char32_t ch = pc::cp437_to_unicode(gl.ch);
      const int cx = (gl.box.x1 + gl.box.x2) / 2, cy = (gl.box.y1 + gl.box.y2) / 2;
      if (s.vertical) {
        // On the screen it reads upward; a column of characters reads best
        // downward, from its first.
        put(s.col, s.row + static_cast<int>(i), ch, gl.fg, gl.bg, cx, cy);
      } else {
        put(s.cols[i], s.row, ch, gl.fg, gl.bg, cx, cy);
      }
    }
  }
}

void GraphicsCells::pixel_of(int col, int row, int& x, int& y) const {
  col = std::clamp(col, 0, grid_.cols - 1);
  row = std::clamp(row, 0, grid_.rows - 1);
  const size_t i = index(col, row);
  if (!origin_x_.empty() && origin_x_[i] >= 0) {
    x = origin_x_[i];
    y = origin_y_[i];
    return;
  }
  x = (2 * col + 1) * width_ / (2 * grid_.cols);
  y = (2 * row + 1) * height_ / (2 * grid_.rows);
}

std::string GraphicsCells::row_text(int row) const {
  std::string out;
  for (int c = 0; c < grid_.cols; ++c) {
    const GraphicsCell& cell = cells_[index(c, row)];
    pc::append_utf8(out, cell.text ? cell.ch : U' ');
  }
  return out;
}

}  // namespace frontend
