// What the graphics library drew as text, kept beside the pixels: each run of
// glyphs with its place, glyph size and colour, the rectangles drawn as
// outlines and the horizontal rules, for as long as no later drawing covered
// them. A front end that cannot show the picture sharply (coloured cells in a
// terminal) writes these as its own text over the picture.
//
// What covers a record:
//   bar, clear_viewport, clear_device  the glyphs (and rules) under the area;
//                                      an outline whose edge lies under it
//   out_text_xy                        glyphs drawn over by the new ones
//   put_image                          what lay in the area; what was in the
//                                      area when get_image saved it comes back
//   init, close                        everything
// Pixels written straight into video memory (the image) are not seen here:
// a reader checks each glyph against the picture before it trusts it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::graphics {

// A run of glyphs on one line, in screen pixels.
struct TextRun {
  // Horizontal text: the top-left corner of the first glyph. Vertical text
  // runs upward: the bottom-left corner of the first glyph.
  int x = 0, y = 0;
  int glyph_width = 8, glyph_height = 8;  // one glyph's box on the screen
  bool vertical = false;
  int colour = 0;    // the colour number it was drawn in
  std::string text;  // code page 437
  bool operator==(const TextRun&) const = default;
};

// A rectangle drawn as an outline (inclusive corners).
struct Outline {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int colour = 0;
  bool operator==(const Outline&) const = default;
};

// A horizontal line (the separators of lists).
struct Rule {
  int x1 = 0, x2 = 0, y = 0;
  int colour = 0;
  bool operator==(const Rule&) const = default;
};

struct TextLayer {
  std::vector<TextRun> runs;  // oldest first
  std::vector<Outline> outlines;
  std::vector<Rule> rules;
  bool empty() const { return runs.empty() && outlines.empty() && rules.empty(); }
};

// The records still visible on the graphics screen (empty in text mode).
// Safe to call from another thread than the one that draws.
TextLayer text_layer();
// Changes whenever the records change.
uint64_t text_layer_generation();

// The screen box of glyph i of a run (inclusive corners).
struct GlyphBox {
  int x1, y1, x2, y2;
};
GlyphBox glyph_box(const TextRun& run, int i);

// ---- kept up by the graphics library ----
namespace text_record {
void forget_all();
// Text drawn with nothing outside the clip area (inclusive screen pixels):
// glyphs cut by it are not kept.
void text(const TextRun& run, int clip_x1, int clip_y1, int clip_x2, int clip_y2);
void outline(const Outline& o);
void rule(const Rule& r);
// A solid area in screen pixels (inclusive) of one colour now covers what
// lay under it. Filled squares that lay the 8 x 8 font out enlarged on the
// ground of a bar cleared first are read back as text of that size.
void fill(int x1, int y1, int x2, int y2, int colour);
// The records in an area, relative to its corner, and putting them back at
// another (or the same) corner.
TextLayer capture(int x1, int y1, int x2, int y2);
void restore(int x, int y, int width, int height, const TextLayer& saved);
}  // namespace text_record

}  // namespace pc::graphics
