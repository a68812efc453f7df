// Gathers what the EPS writer prints while a piece of drawing runs, and
// spells out the expected lines compactly, so that a test can compare whole
// runs of lines in their exact order.
#pragma once

#include <string>

#include "eps.h"

/// Everything `draw` prints, instead of it reaching standard output.
template <class F>
std::string captured(F&& draw) {
  std::string s;
  outcapture(&s);
  draw();
  outflush();
  outcapture(nullptr);
  return s;
}

/// The line of one solid segment.
inline std::string seg(coord x1, coord y1, coord x2, coord y2) {
  return "newpath " + std::to_string(x1) + " " + std::to_string(y1) + " moveto " +
         std::to_string(x2) + " " + std::to_string(y2) + " lineto stroke\n";
}

/// The two lines of a centred, underlined text (its escaped form).
inline std::string underlined(coord x, coord y, const std::string& text) {
  const std::string at = "newpath " + std::to_string(x) + " " + std::to_string(y) + " moveto (";
  return at + text + ") dup stringwidth pop 2 div neg 2 rmoveto show\n" + at + text +
         ") stringwidth pop dup 2 div neg 0 rmoveto 0 rlineto stroke\n";
}

/// Arrowheads with their tip at (x, y).
inline std::string headright(coord x, coord y) {
  return "newpath " + std::to_string(x) + " " + std::to_string(y) +
         " moveto -6 -3 rlineto 0 6 rlineto closepath fill\n";
}
inline std::string headleft(coord x, coord y) {
  return "newpath " + std::to_string(x) + " " + std::to_string(y) +
         " moveto 6 -3 rlineto 0 6 rlineto closepath fill\n";
}

/// A left-justified text line.
inline std::string lefttext(coord x, coord y, const std::string& text) {
  return "newpath " + std::to_string(x) + " " + std::to_string(y) + " moveto (" + text + ") show\n";
}
